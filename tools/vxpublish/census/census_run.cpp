/*
 * Produces the census for a request that is already filled in: the logs feed one tally, each
 * through its own reader, and a single summary of it goes to the requested outputs. Days is passed
 * on unchecked, so the caller keeps it in range.
 */
#include "census/census_run.h"

#include <fstream>

#include "census/html_report.h"
#include "census/json_report.h"
#include "census/log_input.h"
#include "census/tally.h"
#include "census/text_report.h"

namespace vx::publish::census {

int RunCensus(const CensusRequest& request, std::ostream& out, std::ostream& err) {
  CensusTally tally;
  bool allRead = true;
  for (const std::string& path : request.Logs) {
    LogLineReader reader;
    std::string problem;
    // Lines handed over before a read fails stay in the tally.
    const bool read = ReadLogLines(
        path, [&](std::string_view line) { tally.Take(reader.Read(line)); }, problem);
    if (!read) {
      err << "vxpublish: " << path << ": " << problem << "\n";
      allRead = false;
    }
  }
  const CensusSummary summary = Summarize(tally, request.Days);
  if (request.Json) {
    WriteJsonReport(summary, out);
  } else {
    WriteTextReport(summary, out);
  }
  if (!request.HtmlFile.empty()) {
    // Written last, so a failure here leaves the main report already printed.
    std::ofstream page(request.HtmlFile, std::ios::binary | std::ios::trunc);
    WriteHtmlReport(summary, page);
    page.close();
    if (!page) {
      err << "vxpublish: cannot write " << request.HtmlFile << "\n";
      return 1;
    }
  }
  return allRead ? 0 : 1;
}

}  // namespace vx::publish::census
