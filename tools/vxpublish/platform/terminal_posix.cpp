/*
 * Asks isatty about standard error's descriptor; 1 means a terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace vx::publish {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vx::publish
