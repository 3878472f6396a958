/*
 * Finds the nginx fixture through VX_NGINX_DIR, builds its URL from the port file, writes and
 * removes files under its served root and reads its access log. The variable and files are read
 * again on each call, so nothing is cached between tests. Tests check NginxAvailable first,
 * because the other functions take the folder as given.
 */
#include "support/nginx_env.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include "support/fixture_files.h"

namespace vx::test {
namespace {

std::string EnvDir() {
  const char* dir = std::getenv("VX_NGINX_DIR");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return dir ? std::string(dir) : std::string();
}

std::filesystem::file_time_type ToFileClock(FileTime time) {
  // FileTime counts 100 ns ticks from 1601; system_clock counts from 1970.
  const FileTime unixTicks = time - CivilToFileTime({1970, 1, 1, 0, 0, 0});
  const auto sys =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(unixTicks * 100)));
  return std::chrono::file_clock::from_sys(sys);
}

}  // namespace

bool NginxAvailable() {
  const std::string dir = EnvDir();
  if (dir.empty()) return false;
  std::error_code ec;
  // With the error code passed in, a failed lookup counts as not available and does not throw.
  return std::filesystem::exists(FixturePath(dir + "/port"), ec);
}

std::string NginxBaseUrl() {
  std::string port = ReadFixtureText(FixturePath(EnvDir() + "/port"));
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r' || port.back() == ' ')) port.pop_back();
  return "http://127.0.0.1:" + port + "/";
}

std::string NginxRootPath() {
#ifdef _WIN32
  // FixturePath also turns the slashes round, so only the closing "\" is added here.
  return FixturePath(EnvDir() + "/root") + "\\";
#else
  return EnvDir() + "/root/";
#endif
}

static std::string ServedPath(const std::string& relative) {
  // Both "sub/a.dll" and "sub\a.dll" lead to the same file on either platform.
  std::string rel = relative;
  for (char& c : rel) {
    if (c == '\\' || c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return NginxRootPath() + rel;
}

void RemoveServedFile(const std::string& relative) {
  std::error_code ec;
  // A missing file is no error, and other failures are ignored too.
  std::filesystem::remove(ServedPath(relative), ec);
}

std::string WriteServedFile(const std::string& relative, const std::string& bytes, FileTime lastWrite) {
  const std::string full = ServedPath(relative);
  const std::filesystem::path path(full);
  std::error_code ec;
  // An error here is not checked on its own: without the folder the file cannot be opened, and the
  // check after the write throws.
  std::filesystem::create_directories(path.parent_path(), ec);
  {
    // The inner block closes the file before its time is set; data flushed later could change the
    // time again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write served file " + full);
  }
  if (lastWrite != 0) {
    std::filesystem::last_write_time(path, ToFileClock(lastWrite), ec);
    if (ec) throw std::runtime_error("cannot set the time of " + full + ": " + ec.message());
  }
  return full;
}

std::vector<std::string> ReadAccessLog() {
  std::vector<std::string> lines;
  std::istringstream in(ReadFixtureText(FixturePath(EnvDir() + "/access.log")));
  for (std::string line; std::getline(in, line);) {
    // getline removes only the LF, so a CR before it is taken off here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace vx::test
