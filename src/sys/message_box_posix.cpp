#include "sys/message_box.h"

#include <cstdio>

namespace vx {

// The host has no desktop: the message goes to the error stream.
void ShowErrorBox(void*, const std::wstring& text, const std::wstring& caption) {
  std::fprintf(stderr, "%ls: %ls\n", caption.c_str(), text.c_str());
}

}  // namespace vx
