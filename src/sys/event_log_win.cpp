/*
 * Turns the source name and the text from UTF-8 into UTF-16, opens the source on the local
 * machine, reports one event and closes the source when `log` leaves scope. Exceptions, such as a
 * failed allocation, end as false, because letting one out of a noexcept function would end the
 * process.
 */
#include "sys/event_log.h"

#include <windows.h>

#include <string>

#include "sys/scoped_handle.h"

namespace vx {
namespace {

// Tells ScopedHandle how to release an event source, which takes DeregisterEventSource rather than
// CloseHandle; null is what a failed registration returns.
struct EventSourceTraits {
  using Value = HANDLE;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::DeregisterEventSource(v); }
};

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

WORD EventType(EventKind kind) {
  switch (kind) {
    case EventKind::Error:
      return EVENTLOG_ERROR_TYPE;
    case EventKind::Warning:
      return EVENTLOG_WARNING_TYPE;
    case EventKind::Information:
      break;
  }
  return EVENTLOG_INFORMATION_TYPE;
}

// One event string may hold at most 31,839 characters.
constexpr std::size_t kMaxEventChars = 31000;

}  // namespace

bool WriteApplicationEvent(std::string_view source, EventKind kind, std::uint32_t id,
                           std::string_view utf8Text) noexcept {
  try {
    const std::wstring name = WideFromUtf8(source);
    ScopedHandle<EventSourceTraits> log(::RegisterEventSourceW(nullptr, name.c_str()));
    if (!log) return false;
    std::wstring text = WideFromUtf8(utf8Text);
    // Windows refuses a string over its limit, so a long text is cut: 40,000 characters become
    // 31,000.
    if (text.size() > kMaxEventChars) text.resize(kMaxEventChars);
    const wchar_t* strings[1] = {text.c_str()};
    return ::ReportEventW(log.Get(), EventType(kind), 0, id, nullptr, 1, 0, strings, nullptr) != FALSE;
  } catch (...) {
    return false;
  }
}

}  // namespace vx
