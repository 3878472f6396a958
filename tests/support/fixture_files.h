#pragma once
// Files the shell fixtures (nginx, tinyproxy, openssl) leave in Unix
// folders, as the test program reads them natively or under Wine.
#include <string>

namespace vx::test {

// A Unix path as this program can open it: Wine shows the Unix root as Z:.
std::string FixturePath(const std::string& unixPath);

// The whole file, or empty when it cannot be read.
std::string ReadFixtureText(const std::string& path);

}  // namespace vx::test
