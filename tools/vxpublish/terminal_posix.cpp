/*
 * Asks isatty about standard error; a failed query counts as no terminal.
 */
#include <unistd.h>

#include "terminal.h"

namespace vx::publish {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vx::publish
