#pragma once
// The run log's lines for the database alias step: what it found in the
// registry and in TNSNames.ora, and what it wrote.
#include <string>

#include "sys/run_log.h"

namespace vx {

// One line of the alias step.
void LogAliasStep(LogSeverity severity, const std::string& message);
// A file of the alias step that could not be read or written; call right
// after the failed operation.
void LogAliasFileFailure(const char* operation, const std::string& path);

}  // namespace vx
