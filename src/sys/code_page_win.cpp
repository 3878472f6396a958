/*
 * Converts with two system calls each way: the first, without a buffer, returns the length needed,
 * and the second fills a string of that length. Text lengths are passed explicitly, so no
 * terminator is counted and zero characters inside the text do not end it.
 */
#include "sys/code_page.h"

#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

std::wstring WideFrom(UINT codePage, const std::string& text) {
  // The API treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), needed);
  return wide;
}

}  // namespace

std::wstring WideFromKorean(const std::string& cp949) { return WideFrom(kKoreanCodePage, cp949); }

std::wstring WideFromAnsi(const std::string& ansi) { return WideFrom(CP_ACP, ansi); }

std::string AnsiFromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string ansi(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), needed, nullptr, nullptr);
  return ansi;
}

unsigned AnsiCodePage() { return ::GetACP(); }

}  // namespace vx
