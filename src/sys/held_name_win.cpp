#include "sys/held_name.h"

#include <windows.h>

#include <vector>

#include "sys/code_page.h"
#include "sys/text_rules.h"

namespace vx {

std::optional<std::string> HeldFileName(const std::string& path) {
  const std::wstring wide = WideFromAnsi(path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return FileNamePart(AnsiFromWide(std::wstring(buffer.data(), length)));
    buffer.resize(length + 1);
  }
}

}  // namespace vx
