/*
 * Writes a census summary to a stream as one JSON object, built by hand. WriteJsonReport sets the
 * order of the members and the helpers write the lists inside it. Counts and Rows start with the
 * comma that parts them from the member before, so they can only follow a member already written,
 * while Sequences writes a bare array after a key from its caller.
 */
#include "census/json_report.h"

#include <string>

namespace vx::publish::census {
namespace {

// Escapes nothing, so the text must hold no quote, backslash or control character.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void Counts(const char* name, const std::vector<KeyCount>& counts, std::ostream& out) {
  out << ",\n  \"" << name << "\": {";
  for (std::size_t i = 0; i < counts.size(); ++i)
    out << (i ? ", " : "") << Quoted(counts[i].Key) << ": " << counts[i].Desks;
  out << "}";
}

void Sequences(const std::vector<std::pair<std::uint64_t, std::size_t>>& counts, std::size_t whole,
               std::ostream& out) {
  out << "[";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // A whole of zero gives a share of 0 instead of a division by zero. Shares are rounded to four
    // places: for 2 of 3 desks, 6666.67 plus 0.5 is cut to 6667 and written as 0.6667.
    const double share = whole ? static_cast<double>(counts[i].second) / static_cast<double>(whole) : 0.0;
    out << (i ? ", " : "") << "{\"sequence\": " << counts[i].first << ", \"desks\": " << counts[i].second
        << ", \"share\": " << static_cast<double>(static_cast<long long>(share * 10000 + 0.5)) / 10000 << "}";
  }
  out << "]";
}

void Rows(const char* name, const std::vector<DeskRow>& rows, std::ostream& out) {
  out << ",\n  \"" << name << "\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DeskRow& row = rows[i];
    // RowOf gives a bucket as a number's text or "-", so the number goes out unquoted and "-"
    // becomes null.
    out << (i ? "," : "") << "\n    {\"id\": " << Quoted(row.Id)
        << ", \"seen\": " << Quoted(UtcTimeText(row.Time)) << ", \"seq\": " << row.Sequence
        << ", \"v\": " << Quoted(row.Version) << ", \"ring\": " << Quoted(row.Ring)
        << ", \"bucket\": " << (row.Bucket == "-" ? std::string("null") : row.Bucket)
        << ", \"last\": " << Quoted(row.Last) << "}";
  }
  out << (rows.empty() ? "]" : "\n  ]");
}

}  // namespace

void WriteJsonReport(const CensusSummary& summary, std::ostream& out) {
  const LineCounts& lines = summary.Lines;
  out << "{\n  \"as_of\": " << (summary.Newest ? Quoted(UtcTimeText(summary.Newest)) : std::string("null"))
      << ",\n  \"days\": " << summary.Days << ",\n  \"lines\": {\"read\": " << lines.Lines
      << ", \"reports\": " << lines.Reports << ", \"without_report\": " << lines.WithoutReport
      << ", \"malformed\": " << lines.Malformed << "},\n  \"desks\": " << summary.Desks
      << ",\n  \"by_sequence\": ";
  Sequences(summary.BySequence, summary.Desks, out);
  Counts("by_ring", summary.ByRing, out);
  Counts("by_version", summary.ByVersion, out);
  Counts("by_last", summary.ByLast, out);
  Rows("in_trouble", summary.InTrouble, out);
  Rows("stale", summary.Stale, out);
  out << ",\n  \"by_day\": [";
  for (std::size_t i = 0; i < summary.Chart.size(); ++i) {
    const DayShare& day = summary.Chart[i];
    out << (i ? "," : "") << "\n    {\"day\": " << Quoted(UtcDayText(day.DayStart))
        << ", \"desks\": " << day.Desks << ", \"by_sequence\": ";
    // Shares here are of the day's own desks, not of the window's.
    Sequences(day.BySequence, day.Desks, out);
    out << "}";
  }
  out << (summary.Chart.empty() ? "]" : "\n  ]") << "\n}\n";
}

}  // namespace vx::publish::census
