/*
 * Converts between narrow text and wchar_t through iconv, with CP949 serving as both the Korean
 * and the ANSI page. Each call makes its own Converter, so no conversion state carries over from
 * one text to the next. Empty text, or a charset pair iconv refuses, gives an empty result.
 */
#include "sys/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

namespace vx {
namespace {

// The host build stands in for a Korean system: its ANSI code page is 949.
constexpr const char* kAnsiCharset = "CP949";

// Owns one iconv descriptor; copying is barred because two owners would close it twice. Run needs
// a descriptor for which Valid() is true.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `data`; an undecodable unit (one byte of narrow text, one
  // wchar_t of wide text) is skipped so the rest still shows.
  std::string Run(const char* data, std::size_t size, std::size_t unit) {
    std::string out;
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = ::iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, sizeof buffer - outLeft);
      if (result == static_cast<std::size_t>(-1)) {
        // E2BIG only means `buffer` is full: iconv has moved `in` and `inLeft` past what it
        // converted, so the next round goes on from there.
        if (errno == E2BIG) continue;
        // A cut-off last unit is skipped whole, so `inLeft` reaches 0 instead of wrapping.
        const std::size_t skip = inLeft < unit ? inLeft : unit;
        in += skip;
        inLeft -= skip;
      }
    }
    // A null input makes iconv write whatever bytes bring the output back to its initial state.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::wstring WideFromCharset(const char* charset, const std::string& text) {
  if (text.empty()) return {};
  Converter converter("WCHAR_T", charset);
  if (!converter.Valid()) return {};
  const std::string bytes = converter.Run(text.data(), text.size(), 1);
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wchar_t c;
    // Copied bytewise, as the bytes are not an array of wchar_t; where wchar_t has 4 bytes, 8
    // bytes give two characters.
    std::memcpy(&c, bytes.data() + i * sizeof(wchar_t), sizeof c);
    wide[i] = c;
  }
  return wide;
}

}  // namespace

std::wstring WideFromKorean(const std::string& cp949) { return WideFromCharset("CP949", cp949); }

std::wstring WideFromAnsi(const std::string& ansi) { return WideFromCharset(kAnsiCharset, ansi); }

std::string AnsiFromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  Converter converter(kAnsiCharset, "WCHAR_T");
  if (!converter.Valid()) return {};
  return converter.Run(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t),
                       sizeof(wchar_t));
}

unsigned AnsiCodePage() { return kKoreanCodePage; }

}  // namespace vx
