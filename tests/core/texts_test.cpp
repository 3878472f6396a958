// Every fixed text of core/texts.h says what the comment above it says: the
// bytes, read in code page 949, are the Korean reading written beside them.
// The header is read as source, so a text changed without its reading (or
// the other way round) fails here by name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sys/utf8.h"

namespace vx {
namespace {

struct WrittenText {
  std::string Name;
  std::string Reading;  // UTF-8, as written in the comment
  std::string Bytes;    // the literal's bytes, code page 949
};

std::string HeaderPath() {
  std::string path = std::string(VX_SOURCE_DIR) + "/src/core/texts.h";
#ifdef _WIN32
  path = "Z:" + path;  // the source tree as Wine shows it
#endif
  return path;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of one or more adjacent string literals in `code`; the texts
// use only \xNN, \\ and \" escapes. Empty with `ok` false on anything else.
std::string LiteralBytes(const std::string& code, bool& ok) {
  std::string bytes;
  ok = true;
  bool inside = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (!inside) {
      if (c == '"') inside = true;
      continue;
    }
    if (c == '"') {
      inside = false;
    } else if (c != '\\') {
      bytes += c;
    } else if (i + 1 < code.size() && (code[i + 1] == '\\' || code[i + 1] == '"')) {
      bytes += code[++i];
    } else if (i + 3 < code.size() && code[i + 1] == 'x' && HexDigit(code[i + 2]) >= 0 &&
               HexDigit(code[i + 3]) >= 0 && HexDigit(i + 4 < code.size() ? code[i + 4] : 'g') < 0) {
      bytes += static_cast<char>(HexDigit(code[i + 2]) * 16 + HexDigit(code[i + 3]));
      i += 3;
    } else {
      ok = false;
    }
  }
  return bytes;
}

// Each `inline constexpr char kName[] = "...";` with the comment line right
// above it as its reading ("// " and the reading, which may begin with a
// blank of its own).
std::vector<WrittenText> ReadTexts(const std::string& path, int& declarations) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<WrittenText> texts;
  declarations = 0;
  const std::string start = "inline constexpr char ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(start, 0) != 0) continue;
    ++declarations;
    WrittenText text;
    text.Name = lines[i].substr(start.size(), lines[i].find('[') - start.size());
    std::string code = lines[i].substr(lines[i].find('='));
    for (std::size_t j = i + 1; code.find(';') == std::string::npos && j < lines.size(); ++j)
      code += lines[j];
    bool ok = false;
    text.Bytes = LiteralBytes(code.substr(0, code.find(';')), ok);
    if (!ok || i == 0 || lines[i - 1].rfind("// ", 0) != 0) continue;
    text.Reading = lines[i - 1].substr(3);
    texts.push_back(text);
  }
  return texts;
}

TEST(Texts, EachTextIsTheReadingWrittenAboveIt) {
  int declarations = 0;
  const std::vector<WrittenText> texts = ReadTexts(HeaderPath(), declarations);
  ASSERT_GT(declarations, 0) << "no texts read from " << HeaderPath();
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(declarations))
      << "every text is a plain literal with its reading in the comment line right above it";
  for (const WrittenText& text : texts) {
    EXPECT_EQ(Utf8FromKorean(text.Bytes), text.Reading) << text.Name;
  }
}

}  // namespace
}  // namespace vx
