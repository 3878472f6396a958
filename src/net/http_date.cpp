#include "net/http_date.h"

#include <array>

#include "sys/text_rules.h"

namespace vx::net {
namespace {

// A small cursor over the text; every reader fails without moving on a miss.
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
  // Exactly `min`..`max` decimal digits.
  bool Number(int min, int max, int& value) {
    int digits = 0;
    value = 0;
    while (pos_ < text_.size() && digits < max && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    return digits >= min;
  }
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

bool KnownDay(std::string_view name, bool longForm) {
  static constexpr std::array<std::string_view, 7> kShort = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 7> kLong = {"monday", "tuesday",  "wednesday", "thursday",
                                                            "friday", "saturday", "sunday"};
  const std::string lower = LowerCase(name);
  for (std::size_t i = 0; i < 7; ++i) {
    if (lower == (longForm ? kLong[i] : kShort[i])) return true;
  }
  return false;
}

bool Time(Reader& r, CivilTime& c) {
  return r.Number(2, 2, c.Hour) && r.Char(':') && r.Number(2, 2, c.Minute) && r.Char(':') &&
         r.Number(2, 2, c.Second);
}

bool Valid(const CivilTime& c) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.Month < 1 || c.Month > 12 || c.Day < 1 || c.Day > kDays[c.Month - 1]) return false;
  const bool leap = (c.Year % 4 == 0 && c.Year % 100 != 0) || c.Year % 400 == 0;
  if (c.Month == 2 && c.Day == 29 && !leap) return false;
  // 60 admits a leap second, which is folded into the next minute.
  return c.Hour <= 23 && c.Minute <= 59 && c.Second <= 60 && c.Year >= 1601;
}

bool Gmt(Reader& r) {
  if (!r.Spaces()) return false;
  const std::string_view zone = r.Word();
  return LowerCase(zone) == "gmt";
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ImfFixdate(std::string_view text, CivilTime& c) {
  Reader r(text);
  if (!KnownDay(r.Word(), false) || !r.Char(',') || !r.Spaces()) return false;
  if (!r.Number(2, 2, c.Day) || !r.Spaces()) return false;
  if ((c.Month = MonthFromName(r.Word())) == 0 || !r.Spaces()) return false;
  if (!r.Number(4, 4, c.Year) || !r.Spaces() || !Time(r, c) || !Gmt(r)) return false;
  r.SkipSpaces();
  return r.AtEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; two-digit years within 50 years of now
// are read as 1950..2049, as servers that still send this form mean them.
bool Rfc850(std::string_view text, CivilTime& c) {
  Reader r(text);
  if (!KnownDay(r.Word(), true) || !r.Char(',') || !r.Spaces()) return false;
  if (!r.Number(2, 2, c.Day) || !r.Char('-')) return false;
  if ((c.Month = MonthFromName(r.Word())) == 0 || !r.Char('-')) return false;
  if (!r.Number(2, 2, c.Year) || !r.Spaces() || !Time(r, c) || !Gmt(r)) return false;
  c.Year += c.Year < 50 ? 2000 : 1900;
  r.SkipSpaces();
  return r.AtEnd();
}

// "Sun Nov  6 08:49:37 1994"
bool Asctime(std::string_view text, CivilTime& c) {
  Reader r(text);
  if (!KnownDay(r.Word(), false) || !r.Spaces()) return false;
  if ((c.Month = MonthFromName(r.Word())) == 0 || !r.Spaces()) return false;
  if (!r.Number(1, 2, c.Day) || !r.Spaces() || !Time(r, c) || !r.Spaces()) return false;
  if (!r.Number(4, 4, c.Year)) return false;
  r.SkipSpaces();
  return r.AtEnd();
}

}  // namespace

FileTime ParseHttpDate(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  CivilTime c;
  if (!(ImfFixdate(text, c) || (c = CivilTime{}, Rfc850(text, c)) || (c = CivilTime{}, Asctime(text, c)))) {
    return ZeroDateTime();
  }
  if (!Valid(c)) return ZeroDateTime();
  const int second = c.Second;
  c.Second = 0;
  return CivilToFileTime(c) + second * kTicksPerSecond;
}

}  // namespace vx::net
