/*
 * Finds files in the folder that VX_OPENSSL_DIR names and returns their bytes, with one path
 * function shared by the availability check and the readers.
 */
#include "support/openssl_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include "support/fixture_files.h"

namespace vx::test {

std::string OpensslFixturePath(const std::string& name) {
  const char* dir = std::getenv("VX_OPENSSL_DIR");
  return FixturePath(std::string(dir ? dir : "") + "/" + name);
}

bool OpensslFixtureAvailable() {
  const char* dir = std::getenv("VX_OPENSSL_DIR");
  std::error_code ec;
  // key.pem stands for the whole set. The error_code overload makes a failed look-up count as
  // absent, so the test skips instead of throwing.
  return dir != nullptr && std::filesystem::exists(OpensslFixturePath("key.pem"), ec);
}

std::string OpensslFixture(const std::string& name) {
  std::ifstream in(OpensslFixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read openssl fixture " + name);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string OpensslFixtureLine(const std::string& name) {
  std::string text = OpensslFixture(name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vx::test
