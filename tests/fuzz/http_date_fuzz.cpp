// HTTP dates on any text: no crash, and every date that is read can be
// written as an IMF-fixdate that reads back to the same moment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "net/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = vx::net::ParseHttpDate(text);
  if (!read.Ok()) {
    if (read.Detail().empty()) std::abort();
    return 0;
  }
  const vx::FileTime time = read.Value();
  if (time < 0) std::abort();  // before the clock's start
  const vx::CivilTime c = vx::FileTimeToCivil(time);
  if (c.Year > 9999) return 0;  // an offset past the last four-digit year
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char again[64];
  std::snprintf(again, sizeof again, "Sun, %02d %s %04d %02d:%02d:%02d GMT", c.Day, kMonths[c.Month - 1],
                c.Year, c.Hour, c.Minute, c.Second);
  const auto reread = vx::net::ParseHttpDate(again);
  // Fractions of a second are never produced, so the two must agree exactly.
  if (!reread.Ok() || reread.Value() != time) {
    std::fprintf(stderr, "'%.*s' -> '%s' reads back differently\n", static_cast<int>(size), text.data(),
                 again);
    std::abort();
  }
  return 0;
}
