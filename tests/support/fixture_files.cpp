/*
 * Turns a Unix path into one the running program can open, and reads a file as raw bytes, giving
 * an empty string when it cannot be opened.
 */
#include "support/fixture_files.h"

#include <fstream>
#include <sstream>

namespace vx::test {

std::string FixturePath(const std::string& unixPath) {
#ifdef _WIN32
  // "/a/b" becomes "Z:\a\b".
  std::string out = "Z:";
  for (char c : unixPath) out += c == '/' ? '\\' : c;
  return out;
#else
  return unixPath;
#endif
}

std::string ReadFixtureText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vx::test
