#include "sys/executable_path.h"

#include <vector>

#include "sys/scoped_handles_win.h"

namespace vx {

std::string ExecutablePath() {
  // The buffer grows until the whole path fits (paths may exceed MAX_PATH).
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    if (buffer.size() >= 32768) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vx
