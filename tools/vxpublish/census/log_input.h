#pragma once
// The lines of one log file, plain or gzip (told by its first bytes, not
// its name), handed out one by one without their line end. Reads through a
// fixed buffer; a line longer than kMaxLineBytes is handed out as its
// first kMaxLineBytes (no log line of a desk is that long: it reads as
// malformed).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vx::publish::census {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// False, with `problem` set, when the file could not be opened or read, or
// its gzip is damaged (the lines before the damage have been handed out).
bool ReadLogLines(const std::string& path, const std::function<void(std::string_view line)>& each,
                  std::string& problem);

// Splits bytes into lines, carrying a part line from one piece to the next.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(std::string_view)>& each) : each_(each) {}
  void Feed(const char* data, std::size_t size);
  void Finish();

 private:
  const std::function<void(std::string_view)>& each_;
  std::string part_;
  bool overlong_ = false;
};

}  // namespace vx::publish::census
