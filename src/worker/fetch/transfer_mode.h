#pragma once
// Which files are fetched in text mode (line ends converted to CR LF).
#include <string>

namespace vx {

// True when the name's extension (from its last "." on, dot included, lower
// case) is not empty and occurs anywhere inside `textFileExt` in lower case.
// A substring test: with ".txt.ini", ".in" and ".t" are text files too.
bool IsTextTransfer(const std::string& name, const std::string& textFileExt);

}  // namespace vx
