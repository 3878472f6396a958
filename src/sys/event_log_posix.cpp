#include "sys/event_log.h"

// The host has no Event Log.

namespace vx {

bool WriteApplicationEvent(std::string_view, EventKind, std::uint32_t, std::string_view) noexcept {
  return false;
}

}  // namespace vx
