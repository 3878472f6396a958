/*
 * Turns one access log line into a UTC time and the raw header value, or into a verdict that it
 * has no report or is malformed. LogLineReader picks the layout and passes the line to
 * ReadCombinedLine, ReadSquidLine or W3cColumns, which find the time and the value and end in
 * WithReport; ReportOf parses the value later. A LogLine only points into the bytes of its line,
 * so these must outlive it. LogLineReader keeps the file's kind and columns between calls, so each
 * file needs a reader of its own and its lines in order.
 */
#include "census/log_line.h"

#include <array>

#include "sys/number_text.h"

namespace vx::publish::census {
namespace {

LogLine Malformed() { return {}; }

LogLine Without() {
  LogLine line;
  line.Kind = LineKind::NoReport;
  return line;
}

// A line without a value loses its time too, so only lines with a report can move the tally's
// newest time.
LogLine WithReport(std::int64_t time, std::string_view report) {
  LogLine line;
  if (report.empty() || report == "-") return Without();
  line.Kind = LineKind::Report;
  line.Time = time;
  line.Report = report;
  return line;
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// The number of a fixed-width run of digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Checked first, as substr would cut a short run or throw past the end.
  if (at + count > text.size()) return std::nullopt;
  const std::string_view part = text.substr(at, count);
  if (!IsDecimalText(part)) return std::nullopt;
  const auto value = ParseDecimal(part);
  if (!value) return std::nullopt;
  // The runs read here are at most four digits long, so the value fits an int.
  return static_cast<int>(*value);
}

std::optional<int> MonthOf(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// "17/Dec/2026:10:00:00 +0900", the time of a combined line.
std::optional<std::int64_t> CommonLogTime(std::string_view text) {
  // The length and the separators are checked first, so the fixed offsets below all lie within the
  // text.
  if (text.size() != 26 || text[2] != '/' || text[6] != '/' || text[11] != ':' || text[14] != ':' ||
      text[17] != ':' || text[20] != ' ' || (text[21] != '+' && text[21] != '-'))
    return std::nullopt;
  const auto day = Digits(text, 0, 2), year = Digits(text, 7, 4), hour = Digits(text, 12, 2),
             minute = Digits(text, 15, 2), second = Digits(text, 18, 2), zoneHours = Digits(text, 22, 2),
             zoneMinutes = Digits(text, 24, 2);
  const auto month = MonthOf(text.substr(3, 3));
  if (!day || !month || !year || !hour || !minute || !second || !zoneHours || !zoneMinutes ||
      *zoneMinutes > 59 || *zoneHours > 23)
    return std::nullopt;
  const auto local = UtcSeconds(*year, *month, *day, *hour, *minute, *second);
  if (!local) return std::nullopt;
  // A zone ahead of UTC shows a later clock, so its offset is subtracted: 10:00:00 +0900 less
  // 32400 seconds is 01:00:00 UTC.
  const std::int64_t offset = (*zoneHours * 60 + *zoneMinutes) * 60;
  return text[21] == '+' ? *local - offset : *local + offset;
}

// The last field of a line in double quotes: the header as nginx, Apache
// and Squid log it (a quote inside a value is escaped by all three).
std::optional<std::string_view> LastQuoted(std::string_view line) {
  if (line.size() < 2 || line.back() != '"') return std::nullopt;
  // Starting at size - 2 skips the closing quote. In the six bytes of a blank and "abc" in quotes,
  // the opening quote is at 1 and the value is the 3 bytes from 2.
  const std::size_t open = line.rfind('"', line.size() - 2);
  if (open == std::string_view::npos || open == 0 || line[open - 1] != ' ') return std::nullopt;
  return line.substr(open + 1, line.size() - open - 2);
}

// Blank-separated words, as W3C writes them.
template <typename Each>
void ForEachWord(std::string_view line, Each each) {
  // Two blanks in a row give an empty word that still takes an index, so a doubled blank shifts
  // the columns after it.
  int index = 0;
  while (!line.empty()) {
    const std::size_t end = line.find(' ');
    each(index++, line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool IsReportColumn(std::string_view name) {
  return SameIgnoringCase(name, "VxUpdate-Desk") || SameIgnoringCase(name, "cs(VxUpdate-Desk)") ||
         SameIgnoringCase(name, "X-VxUpdate-Desk");
}

}  // namespace

std::optional<std::int64_t> UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  // A second of 60 is let through for leap seconds and comes out as the first second of the next
  // minute.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const int y = month <= 2 ? year - 1 : year;
  // Years are counted from March, so that a leap day comes last and one formula fits the month
  // lengths. For 2026-12-17, era is 5, yearOfEra 26, dayOfYear 275 + 16 = 291 and dayOfEra 9787,
  // so days is 730485 + 9787 - 719468 = 20804.
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

LogLine ReadCombinedLine(std::string_view line) {
  line = TrimEnd(line);
  const std::size_t open = line.find('[');
  if (open == std::string_view::npos) return Malformed();
  const std::size_t close = line.find(']', open);
  if (close == std::string_view::npos) return Malformed();
  const auto time = CommonLogTime(line.substr(open + 1, close - open - 1));
  if (!time) return Malformed();
  const auto report = LastQuoted(line.substr(close + 1));
  if (!report) return Malformed();
  return WithReport(*time, *report);
}

LogLine ReadSquidLine(std::string_view line) {
  line = TrimEnd(line);
  const std::size_t dot = line.find('.');
  const std::size_t blank = line.find(' ');
  // The dot must lie in the first word; one further on belongs to another field and not to the
  // time.
  if (dot == std::string_view::npos || blank == std::string_view::npos || dot > blank) return Malformed();
  const std::string_view seconds = line.substr(0, dot);
  const auto value = IsDecimalText(seconds) ? ParseDecimal(seconds, 253402300799) : std::nullopt;
  // The fraction must be digits but is then dropped: 1797501600.123 is read as 1797501600.
  if (!value || !IsDecimalText(line.substr(dot + 1, blank - dot - 1))) return Malformed();
  const auto report = LastQuoted(line);
  if (!report) return Malformed();
  return WithReport(static_cast<std::int64_t>(*value), *report);
}

bool W3cColumns::Take(std::string_view fieldsLine) {
  // Cleared first, so that a line that fails leaves no columns of an earlier one behind and
  // Known() turns false.
  date_ = time_ = report_ = -1;
  fieldsLine = TrimEnd(fieldsLine);
  constexpr std::string_view kTag = "#Fields:";
  if (fieldsLine.substr(0, kTag.size()) != kTag) return false;
  fieldsLine.remove_prefix(kTag.size());
  while (!fieldsLine.empty() && fieldsLine.front() == ' ') fieldsLine.remove_prefix(1);
  // "#Fields: date time VxUpdate-Desk" gives the columns 0, 1 and 2. A name listed twice keeps its
  // last place.
  ForEachWord(fieldsLine, [&](int index, std::string_view name) {
    if (name == "date") date_ = index;
    if (name == "time") time_ = index;
    if (IsReportColumn(name)) report_ = index;
  });
  // A report that cannot be dated is of no use, so report_ is dropped too and Known() need only
  // look at that one field.
  if (date_ < 0 || time_ < 0) report_ = -1;
  return Known();
}

LogLine W3cColumns::Read(std::string_view line) const {
  if (!Known()) return Malformed();
  std::string_view date, time, report;
  // Tells a line too short to reach the report column, which is malformed, from one that has a
  // value there.
  bool seen = false;
  ForEachWord(TrimEnd(line), [&](int index, std::string_view word) {
    if (index == date_) date = word;
    if (index == time_) time = word;
    if (index == report_) {
      report = word;
      seen = true;
    }
  });
  // "2026-12-17" and "10:00:00", in UTC.
  if (!seen || date.size() != 10 || time.size() != 8 || date[4] != '-' || date[7] != '-' || time[2] != ':' ||
      time[5] != ':')
    return Malformed();
  const auto year = Digits(date, 0, 4), month = Digits(date, 5, 2), day = Digits(date, 8, 2),
             hour = Digits(time, 0, 2), minute = Digits(time, 3, 2), second = Digits(time, 6, 2);
  if (!year || !month || !day || !hour || !minute || !second) return Malformed();
  const auto at = UtcSeconds(*year, *month, *day, *hour, *minute, *second);
  if (!at) return Malformed();
  LogLine read = WithReport(*at, report);
  read.PlusForBlank = true;
  return read;
}

std::optional<DeskReport> ReportOf(const LogLine& line) {
  if (line.Kind != LineKind::Report) return std::nullopt;
  // Only a W3C value with a plus needs a changed copy; in the other layouts a plus is part of the
  // value.
  if (!line.PlusForBlank || line.Report.find('+') == std::string_view::npos)
    return ParseDeskReport(line.Report);
  std::string blanks(line.Report);
  for (char& c : blanks) {
    if (c == '+') c = ' ';
  }
  return ParseDeskReport(blanks);
}

LogLine LogLineReader::Read(std::string_view line) {
  if (TrimEnd(line).empty()) return Without();
  // Blank lines have returned above, so the first line with text decides whether the whole file is
  // W3C.
  if (first_) {
    first_ = false;
    w3cFile_ = line.front() == '#';
  }
  if (w3cFile_) {
    if (line.front() != '#') return w3c_.Read(line);
    // The result of Take is not needed: while the columns are unknown, Read answers malformed for
    // each line.
    if (line.substr(0, 8) == "#Fields:") w3c_.Take(line);
    return Without();
  }
  // Squid and combined are told apart line by line. A first word such as 1797501600.123 is digits,
  // one dot and digits; an IPv4 client address has more dots, so what follows its first dot is no
  // number and the line is read as combined.
  const std::size_t blank = line.find(' ');
  const std::string_view first = line.substr(0, blank);
  const std::size_t dot = first.find('.');
  const bool squid = dot != std::string_view::npos && dot > 0 && IsDecimalText(first.substr(0, dot)) &&
                     IsDecimalText(first.substr(dot + 1));
  return squid ? ReadSquidLine(line) : ReadCombinedLine(line);
}

}  // namespace vx::publish::census
