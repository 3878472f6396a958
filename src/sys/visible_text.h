#pragma once
// Text from outside (a server's reply, a file name in a folder others
// write) made safe to print on a terminal: every control byte (0x00-0x1F
// and 0x7F) becomes a visible escape such as "\x1b", and a backslash
// becomes "\\" so an escape in the output always means one byte of the
// input. Other bytes, including those from 0x80 (the code page's
// double-byte characters, UTF-8), pass unchanged.
#include <string>
#include <string_view>

namespace vx {

std::string VisibleText(std::string_view text);

}  // namespace vx
