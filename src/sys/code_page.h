#pragma once
// Text conversions at the edge to the wide Windows API.
#include <string>

namespace vx {

inline constexpr unsigned kKoreanCodePage = 949;

// Fixed program texts are stored in code page 949.
std::wstring WideFromKorean(const std::string& cp949);
inline std::wstring WideFromKorean(const char* cp949) { return WideFromKorean(std::string(cp949)); }
// Names and settings come in the system's ANSI code page.
std::wstring WideFromAnsi(const std::string& ansi);
std::string AnsiFromWide(const std::wstring& wide);
unsigned AnsiCodePage();

}  // namespace vx
