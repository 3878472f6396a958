/*
 * Reads the words after "census" into one request and hands it to RunCensus, whose result becomes
 * the exit code. The options write straight into `request` while ReadOptions walks the words, so
 * it is complete only once that call returns without a problem.
 */
#include "commands/census_command.h"

#include "census/census_run.h"

namespace vx::publish {

int RunCensusCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  census::CensusRequest request;
  const std::string daysProblem =
      "--days takes a number of days from 1 to " + std::to_string(census::kMaxDays);
  const Option days{"--days", [&](const std::string& value) {
                      const auto number = OptionNumber(value, census::kMaxDays);
                      // Zero parses as a number, so it needs its own test; the bound also keeps
                      // the cast to int below in range.
                      if (!number || *number == 0) return daysProblem;
                      request.Days = static_cast<int>(*number);
                      return std::string();
                    }};
  const Option json{"--json",
                    [&](const std::string&) {
                      request.Json = true;
                      return std::string();
                    },
                    false};
  const Option html = TextOption("--html", request.HtmlFile);
  if (const std::string problem = ReadOptions(args, "census", {days, json, html}, Collect(request.Logs));
      !problem.empty())
    return context.Usage(problem);
  // Options alone, such as "census --json", parse without a problem but leave nothing to read.
  if (request.Logs.empty()) return context.Usage("census needs at least one log file");
  return census::RunCensus(request, context.Out, context.Err);
}

}  // namespace vx::publish
