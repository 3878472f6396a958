#pragma once
// Whether the standard error stream goes to a terminal (a console window on
// Windows): only then is a progress bar drawn over itself; a log file or a
// pipe gets plain lines.
namespace vx::publish {

bool StandardErrorIsTerminal();

}  // namespace vx::publish
