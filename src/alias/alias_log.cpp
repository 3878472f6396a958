/*
 * Both helpers send their lines to the run log under the "alias" tag.
 */
#include "alias/alias_log.h"

#include "sys/last_error.h"

namespace vx {

void LogAliasStep(LogSeverity severity, const std::string& message) { Log(severity, "alias", message); }

void LogAliasFileFailure(const char* operation, const std::string& path) {
  // Saved before the message is built, since allocating its strings could overwrite the last
  // error.
  const unsigned long error = LastErrorCode();
  Log(LogSeverity::Warn, "alias",
      std::string("cannot ") + operation + " " + path + ": " + DescribeErrorCode(error));
}

}  // namespace vx
