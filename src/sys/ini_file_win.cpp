/*
 * Passes INI reads to the private-profile functions and turns their character buffers into
 * strings. A missing key is handled by the system call, which gets the default along with the
 * request.
 */
#include "sys/ini_file.h"

#include <vector>

#include "sys/scoped_handles_win.h"

namespace vx {

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD length =
      ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                 static_cast<DWORD>(bufferSize), file.c_str());
  return std::string(buffer.data(), length);
}

std::vector<std::string> ReadIniKeyNames(const std::string& file, const std::string& section,
                                         std::size_t bufferSize) {
  std::vector<std::string> names;
  // The list ends in two NULs, so a smaller buffer cannot hold even an empty one.
  if (bufferSize < 2) return names;
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD length = ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                  static_cast<DWORD>(bufferSize), file.c_str());
  // The list is "name\0name\0\0"; a name cut by the buffer still ends in NUL.
  std::size_t pos = 0;
  const std::size_t end = length < bufferSize ? length : bufferSize;
  // For "a\0bc\0\0" the length is 5: names start at 0 and 2, and pos then reaches 5 and stops.
  // Stepping by size plus one skips each name's NUL.
  while (pos < end && buffer[pos] != '\0') {
    std::string name(buffer.data() + pos);
    pos += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int defaultValue) {
  return static_cast<int>(::GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, file.c_str()));
}

}  // namespace vx
