#pragma once
// The tool takes paths as the publisher types them: Unix paths on the host.
#include <string>

namespace vx::test {

inline std::string ToolPath(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

}  // namespace vx::test
