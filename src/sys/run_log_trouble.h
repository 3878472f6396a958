#pragma once
// The run's trouble as the run log saw it: its first ERROR line, else its
// first WARN line, noted whatever [LOG] LEVEL says (off included) and
// forgotten when the log is opened for the next run. The run's Application
// event quotes it.
#include <string>

namespace vx {

// "ERROR check Main.exe: ..." (severity, area, message, UTF-8); empty when
// the run had neither.
std::string RunFirstTroubleLine();
bool RunHadErrorLine() noexcept;

}  // namespace vx
