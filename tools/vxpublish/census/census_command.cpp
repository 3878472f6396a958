/*
 * Parses the census arguments into a request, then feeds the lines of the named logs into one
 * shared tally, summarises it once and hands that summary to the report writers. Parsing ends
 * before any log is opened, so a bad command line returns through the usage callback with nothing
 * read or printed. Problems with files are reported as they occur and only change the exit code.
 */
#include "census/census_command.h"

#include <fstream>

#include "census/html_report.h"
#include "census/json_report.h"
#include "census/log_input.h"
#include "census/tally.h"
#include "census/text_report.h"
#include "sys/number_text.h"

namespace vx::publish::census {
namespace {

// A year and a half of daily logs is the longest window that makes sense.
constexpr std::uint64_t kMaxDays = 3660;

struct CensusRequest {
  std::vector<std::string> Logs;
  int Days = kDefaultDays;
  bool Json = false;
  std::string HtmlFile;
};

}  // namespace

int RunCensusCommandLine(const std::vector<std::string>& args,
                         const std::function<int(const std::string&)>& usage, std::ostream& out,
                         std::ostream& err) {
  CensusRequest request;
  // Options and log paths may come in any order; when an option is repeated, the last value wins.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      request.Json = true;
    } else if (arg == "--days" || arg == "--html") {
      if (i + 1 >= args.size()) return usage(arg + " needs a value");
      // Advancing i here keeps the value from being taken as a log path on the next turn. The
      // value is used whatever it looks like, so "--html --json" names a page "--json".
      const std::string& value = args[++i];
      if (arg == "--html") {
        request.HtmlFile = value;
        continue;
      }
      const auto days = ParseDecimal(value, kMaxDays);
      if (!days || *days == 0)
        return usage("--days takes a number of days from 1 to " + std::to_string(kMaxDays));
      request.Days = static_cast<int>(*days);
    } else if (arg.rfind("--", 0) == 0) {
      return usage("census does not know " + arg);
    } else {
      request.Logs.push_back(arg);
    }
  }
  if (request.Logs.empty()) return usage("census needs at least one log file");

  CensusTally tally;
  bool allRead = true;
  for (const std::string& path : request.Logs) {
    // A new reader for each log keeps its state from carrying over into the next file.
    LogLineReader reader;
    std::string problem;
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
    std::ofstream page(request.HtmlFile, std::ios::binary | std::ios::trunc);
    WriteHtmlReport(summary, page);
    // Closing flushes what is still buffered, so the test below catches a failed last write as
    // well as a failed open.
    page.close();
    if (!page) {
      err << "vxpublish: cannot write " << request.HtmlFile << "\n";
      return 1;
    }
  }
  return allRead ? 0 : 1;
}

}  // namespace vx::publish::census
