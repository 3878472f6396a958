#pragma once
// UTF-8 for texts that leave the program as bytes (the run log): names and
// settings arrive in the ANSI code page, fixed program texts in code page 949,
// the window's texts in UTF-16.
#include <string>
#include <string_view>

namespace vx {

// Ill-formed UTF-16 (a lone surrogate) becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);
std::string Utf8FromAnsi(std::string_view ansi);
std::string Utf8FromKorean(std::string_view cp949);

}  // namespace vx
