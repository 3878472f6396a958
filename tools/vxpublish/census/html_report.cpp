/*
 * Writes a census summary as one HTML page with its styles and SVG chart inline, so the file can
 * be opened by itself. Text goes to the stream in page order, and a failed write shows only in the
 * stream's state, which the caller has to check. The chart divides by the desks seen on each day,
 * while the tables divide by the desk count of the whole period, so a publication's share can
 * differ between the two.
 */
#include "census/html_report.h"

#include <cstdio>
#include <map>
#include <string>

namespace vx::publish::census {
namespace {

// The margins leave a plot of 720 - 48 - 160 = 512 by 260 - 12 - 36 = 212 pixels; the wide right
// one holds the legend, the bottom one the day labels.
constexpr int kWidth = 720, kHeight = 260, kLeft = 48, kRight = 160, kTop = 12, kBottom = 36;
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// A whole of zero gives 0.0% instead of a division by zero; 1 of 8 gives 12.5%.
std::string Percent(std::size_t part, std::size_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// One line per publication: its share of the desks seen that day.
void Chart(const CensusSummary& summary, std::ostream& out) {
  const std::vector<DayShare>& days = summary.Chart;
  // Gathers the sequences of all days before drawing, so each gets one line across the full chart;
  // emplace ignores repeats.
  std::map<std::uint64_t, std::size_t> colourOf;
  for (const DayShare& day : days) {
    for (const auto& [sequence, desks] : day.BySequence) colourOf.emplace(sequence, 0);
  }
  std::size_t next = 0;
  // Colours are dealt from the highest sequence down: with 7, 8 and 9 present, 9 gets the first.
  // There are ten, so an eleventh sequence takes the first again.
  for (auto it = colourOf.rbegin(); it != colourOf.rend(); ++it) it->second = next++ % std::size(kColours);
  const int plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
  // Days are spread evenly from edge to edge: 8 days are 512 / 7 apart, from 48 to 560. A single
  // day has no gap to divide by and sits in the middle, at 304.
  const auto x = [&](std::size_t d) {
    return kLeft + (days.size() > 1 ? static_cast<double>(plotWidth) * static_cast<double>(d) /
                                          static_cast<double>(days.size() - 1)
                                    : plotWidth / 2.0);
  };
  // SVG y grows downwards, hence 1 - share: 100% lies at 12, 25% at 171 and 0% at 224.
  const auto y = [&](double share) { return kTop + plotHeight * (1.0 - share); };
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" role=\"img\" aria-label=\"share of desks per publication and day\">\n";
  for (int tick = 0; tick <= 4; ++tick) {
    const double share = tick / 4.0;
    out << "<line x1=\"" << kLeft << "\" x2=\"" << kLeft + plotWidth << "\" y1=\"" << Number(y(share))
        << "\" y2=\"" << Number(y(share)) << "\" stroke=\"#ddd\"/><text x=\"" << kLeft - 6 << "\" y=\""
        << Number(y(share) + 4) << "\" text-anchor=\"end\" font-size=\"11\">" << tick * 25 << "%</text>\n";
  }
  for (std::size_t d = 0; d < days.size(); ++d) {
    // Above ten days the labels are thinned so they don't overlap: 30 days give a step of 30 / 7 +
    // 1 = 5, which labels days 0, 5 and so on to 25, plus the last day, 29.
    if (days.size() > 10 && d % (days.size() / 7 + 1) != 0 && d + 1 != days.size()) continue;
    out << "<text x=\"" << Number(x(d)) << "\" y=\"" << kHeight - kBottom + 16
        << "\" text-anchor=\"middle\" font-size=\"11\">" << UtcDayText(days[d].DayStart).substr(5)
        << "</text>\n";
  }
  std::size_t legend = 0;
  for (auto it = colourOf.rbegin(); it != colourOf.rend(); ++it, ++legend) {
    const std::uint64_t sequence = it->first;
    const char* colour = kColours[it->second];
    out << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << colour << "\" points=\"";
    for (std::size_t d = 0; d < days.size(); ++d) {
      std::size_t desks = 0;
      // A sequence missing from a day keeps 0, so its line drops to the axis instead of skipping
      // that day.
      for (const auto& [s, n] : days[d].BySequence) desks = s == sequence ? n : desks;
      const double share =
          days[d].Desks ? static_cast<double>(desks) / static_cast<double>(days[d].Desks) : 0.0;
      out << Number(x(d)) << "," << Number(y(share)) << " ";
    }
    out << "\"/>\n<rect x=\"" << kWidth - kRight + 12 << "\" y=\"" << kTop + 16 * legend
        << "\" width=\"10\" height=\"10\" fill=\"" << colour << "\"/><text x=\"" << kWidth - kRight + 26
        << "\" y=\"" << kTop + 16 * legend + 9 << "\" font-size=\"11\">" << sequence << "</text>\n";
  }
  out << "</svg>\n";
}

void CountTable(const char* title, const char* column, const std::vector<KeyCount>& counts, std::size_t whole,
                std::ostream& out) {
  out << "<h2>" << title << "</h2>\n<table><tr><th>" << column << "</th><th>desks</th><th>share</th></tr>\n";
  for (const KeyCount& count : counts)
    out << "<tr><td>" << count.Key << "</td><td>" << count.Desks << "</td><td>" << Percent(count.Desks, whole)
        << "</td></tr>\n";
  out << "</table>\n";
}

void DeskTable(const char* title, const std::vector<DeskRow>& rows, std::ostream& out) {
  out << "<h2>" << title << " (" << rows.size() << ")</h2>\n<table><tr><th>desk</th><th>last run</th>"
      << "<th>sequence</th><th>version</th><th>ring</th><th>bucket</th><th>seen (UTC)</th></tr>\n";
  for (const DeskRow& row : rows)
    out << "<tr><td><code>" << row.Id << "</code></td><td>" << row.Last << "</td><td>" << row.Sequence
        << "</td><td>" << row.Version << "</td><td>" << row.Ring << "</td><td>" << row.Bucket << "</td><td>"
        << UtcTimeText(row.Time) << "</td></tr>\n";
  out << "</table>\n";
}

}  // namespace

void WriteHtmlReport(const CensusSummary& summary, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>VxUpdate fleet census</title>\n"
      << "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse;margin-"
         "bottom:1em}"
         "td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}th{background:#f3f3f3}</style>\n"
      << "</head><body>\n<h1>VxUpdate fleet census</h1>\n";
  // A newest time of 0 stands for a census without desk reports; the page is closed here, before
  // the chart and tables.
  if (summary.Newest == 0) {
    out << "<p>No desk report in " << summary.Lines.Lines << " lines.</p>\n</body></html>\n";
    return;
  }
  out << "<p>As of " << UtcTimeText(summary.Newest) << " UTC: <b>" << summary.Desks
      << "</b> desks seen in the last " << summary.Days << " days, " << summary.Stale.size() << " stale. "
      << summary.Lines.Lines << " lines read, " << summary.Lines.Malformed
      << " malformed.</p>\n<h2>Share of desks per publication and day</h2>\n";
  Chart(summary, out);
  out << "<h2>By publication "
         "(sequence)</h2>\n<table><tr><th>sequence</th><th>desks</th><th>share</th></tr>\n";
  for (const auto& [sequence, desks] : summary.BySequence)
    out << "<tr><td>" << sequence << "</td><td>" << desks << "</td><td>" << Percent(desks, summary.Desks)
        << "</td></tr>\n";
  out << "</table>\n";
  CountTable("By ring", "ring", summary.ByRing, summary.Desks, out);
  CountTable("By version", "version", summary.ByVersion, summary.Desks, out);
  CountTable("By last run", "last", summary.ByLast, summary.Desks, out);
  DeskTable("Desks in trouble", summary.InTrouble, out);
  DeskTable("Stale desks", summary.Stale, out);
  out << "</body></html>\n";
}

}  // namespace vx::publish::census
