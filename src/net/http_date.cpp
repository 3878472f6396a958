#include "net/http_date.h"

#include <algorithm>
#include <array>

#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// A small cursor over the text; a miss ends the form being tried.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  void SkipSpaces() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool Char(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Spaces() {
    const std::size_t start = pos_;
    SkipSpaces();
    return pos_ > start;
  }
  // `min`..`max` decimal digits; more digits than `max` fail.
  bool Number(int min, int max, int& value) {
    const std::string_view rest = text_.substr(pos_);
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits < static_cast<std::size_t>(min) || digits > static_cast<std::size_t>(max)) return false;
    value = static_cast<int>(*ParseDecimal(rest.substr(0, digits)));
    pos_ += digits;
    return true;
  }
  std::size_t Position() const { return pos_; }
  std::string_view Word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           ((text_[pos_] >= 'a' && text_[pos_] <= 'z') || (text_[pos_] >= 'A' && text_[pos_] <= 'Z')))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

int MonthFromName(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = LowerCase(name);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (lower == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A day name, short or long: real servers mix the forms.
bool KnownDay(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kShort = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 7> kLong = {"monday", "tuesday",  "wednesday", "thursday",
                                                            "friday", "saturday", "sunday"};
  const std::string lower = LowerCase(name);
  for (std::size_t i = 0; i < 7; ++i) {
    if (lower == kLong[i] || lower == kShort[i]) return true;
  }
  return false;
}

// "08:49:37", also with a one-digit hour or without the seconds.
bool Time(Reader& r, CivilTime& c) {
  if (!r.Number(1, 2, c.Hour) || !r.Char(':') || !r.Number(2, 2, c.Minute)) return false;
  c.Second = 0;
  return !r.Char(':') || r.Number(2, 2, c.Second);
}

bool Valid(const CivilTime& c) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.Month < 1 || c.Month > 12 || c.Day < 1 || c.Day > kDays[c.Month - 1]) return false;
  const bool leap = (c.Year % 4 == 0 && c.Year % 100 != 0) || c.Year % 400 == 0;
  if (c.Month == 2 && c.Day == 29 && !leap) return false;
  // 60 admits a leap second, which is folded into the next minute.
  return c.Hour <= 23 && c.Minute <= 59 && c.Second <= 60 && c.Year >= 1601;
}

// The zone after the time, as minutes east of UTC. Servers and proxies write
// GMT as "UTC", "UT", "Z" or "+0000", some a real offset; none means GMT.
bool Zone(Reader& r, int& minutesEast) {
  minutesEast = 0;
  r.SkipSpaces();
  if (r.AtEnd()) return true;
  const bool plus = r.Char('+');
  if (plus || r.Char('-')) {
    int hhmm = 0;
    if (!r.Number(4, 4, hhmm) || hhmm / 100 > 23 || hhmm % 100 > 59) return false;
    minutesEast = (plus ? 1 : -1) * (hhmm / 100 * 60 + hhmm % 100);
  } else {
    const std::string zone = LowerCase(r.Word());
    if (zone != "gmt" && zone != "utc" && zone != "ut" && zone != "z") return false;
  }
  r.SkipSpaces();
  return r.AtEnd();
}

// Two-digit years within 50 years of now are read as 1950..2049, as
// servers that still send them mean them.
int FullYear(int year, int digits) { return digits == 4 ? year : year + (year < 50 ? 2000 : 1900); }

// A year of two or four digits.
bool Year(Reader& r, CivilTime& c) {
  const std::size_t before = r.Position();
  if (!r.Number(2, 4, c.Year)) return false;
  const std::size_t digits = r.Position() - before;
  if (digits == 3) return false;
  c.Year = FullYear(c.Year, static_cast<int>(digits));
  return true;
}

// Blanks or one "-" between the parts of a date.
bool DateSeparator(Reader& r) { return r.Char('-') || r.Spaces(); }

// IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT" and RFC 850
// "Sunday, 06-Nov-94 08:49:37 GMT", read as one lenient form: either day
// name (or none), a one-digit day, "-" or blanks between the date's parts,
// a two- or four-digit year and any of the zone spellings above.
bool DayMonthYear(std::string_view text, CivilTime& c, int& minutesEast) {
  Reader r(text);
  const std::string_view day = r.Word();
  if (!day.empty() && (!KnownDay(day) || !r.Char(','))) return false;
  r.SkipSpaces();
  if (!r.Number(1, 2, c.Day) || !DateSeparator(r)) return false;
  if ((c.Month = MonthFromName(r.Word())) == 0 || !DateSeparator(r)) return false;
  if (!Year(r, c) || !r.Spaces() || !Time(r, c)) return false;
  return Zone(r, minutesEast);
}

// asctime "Sun Nov  6 08:49:37 1994", perhaps followed by a zone.
bool Asctime(std::string_view text, CivilTime& c, int& minutesEast) {
  Reader r(text);
  if (!KnownDay(r.Word()) || !r.Spaces()) return false;
  if ((c.Month = MonthFromName(r.Word())) == 0 || !r.Spaces()) return false;
  if (!r.Number(1, 2, c.Day) || !r.Spaces() || !Time(r, c) || !r.Spaces()) return false;
  if (!r.Number(4, 4, c.Year)) return false;
  return Zone(r, minutesEast);
}

}  // namespace

std::string to_string(HttpDateError error) {
  switch (error) {
    case HttpDateError::Unreadable:
      return "unreadable";
    case HttpDateError::Impossible:
      return "impossible";
    case HttpDateError::BeforeClockStart:
      return "before the clock's start";
  }
  return "unknown";
}

Result<FileTime, HttpDateError> ParseHttpDate(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  text = TrimBytes(text, " \t");
  CivilTime c;
  int minutesEast = 0;
  if (!DayMonthYear(text, c, minutesEast) && !(c = CivilTime{}, Asctime(text, c, minutesEast))) {
    return Fail(HttpDateError::Unreadable, "Not an HTTP date: " + quoted);
  }
  if (!Valid(c)) return Fail(HttpDateError::Impossible, "No such date or time: " + quoted);
  const int second = c.Second;
  c.Second = 0;
  const FileTime utc = CivilToFileTime(c) + second * kTicksPerSecond - minutesEast * kTicksPerMinute;
  // An offset may not carry the time before the clock's start.
  if (utc < 0) return Fail(HttpDateError::BeforeClockStart, "Date before the year 1601: " + quoted);
  return utc;
}

}  // namespace vx::net
