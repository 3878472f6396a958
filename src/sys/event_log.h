#pragma once
// Writes one event to the Windows Application log under a named source, for
// the monitoring that reads the Event Log (event forwarding, a SIEM, device
// management reports). The source need not be registered: Windows then
// shows the event's text without a message file, which is all it carries.
// A host without an Event Log writes nothing. Never throws.
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

enum class EventKind { Information, Warning, Error };

// Writes `utf8Text` as the one string of an event with `id`; false when the
// log could not be written (the reason is not the caller's to act on).
bool WriteApplicationEvent(std::string_view source, EventKind kind, std::uint32_t id,
                           std::string_view utf8Text) noexcept;

}  // namespace vx
