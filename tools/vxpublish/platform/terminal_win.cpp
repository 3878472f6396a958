/*
 * Asks the C runtime whether standard error is a character device.
 */
#include <io.h>
#include <stdio.h>

#include "platform/terminal.h"

namespace vx::publish {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vx::publish
