#pragma once
// Reads of a Windows INI file through the private-profile functions: section
// and key names match without regard to case; reads are cut to the buffer.
#include <cstddef>
#include <string>
#include <vector>

namespace vx {

// The value of `key`, or `defaultValue` when the key is missing. At most
// bufferSize - 1 bytes are returned.
std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::size_t bufferSize = 2048);

// The key names of `section` in file order, read through one buffer of
// bufferSize bytes (names that do not fit are cut off, as the system does).
std::vector<std::string> ReadIniKeyNames(const std::string& file, const std::string& section,
                                         std::size_t bufferSize = 16384);

}  // namespace vx

namespace vx {

// GetPrivateProfileInt semantics: the leading decimal digits of the value,
// `defaultValue` when the key is missing.
int ReadIniInt(const std::string& file, const std::string& section, const std::string& key, int defaultValue);

}  // namespace vx
