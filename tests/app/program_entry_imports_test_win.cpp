// The libraries VxUpdate.exe makes Windows load before its first instruction,
// read from the import directory of the built program. The windowing and
// https libraries must not be among them: a run that shows no window over
// plain http would pay for them at every start (about 0.2 s under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ProgramPath() {
  const char* dir = std::getenv("VX_TEST_BIN_DIR");
  return std::string(dir ? dir : ".") + "\\VxUpdate.exe";
}

template <typename T>
bool ReadAt(const std::vector<char>& image, std::size_t offset, T& out) {
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

// The lower-case names of the DLLs in the import directory (the delay-load
// thunks of MinGW's delay-import libraries are not in it).
std::vector<std::string> LoadTimeImports(const std::vector<char>& image) {
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS nt{};
  if (!ReadAt(image, 0, dos) || !ReadAt(image, dos.e_lfanew, nt)) return {"<not a program>"};
  const IMAGE_DATA_DIRECTORY directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const std::size_t sections =
      dos.e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  const auto fileOffset = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section{};
      if (!ReadAt(image, sections + i * sizeof section, section)) break;
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
        return rva - section.VirtualAddress + section.PointerToRawData;
    }
    return image.size();
  };
  std::vector<std::string> names;
  for (std::size_t at = fileOffset(directory.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR entry{};
    if (!ReadAt(image, at, entry) || entry.Name == 0) break;
    std::string name;
    for (std::size_t c = fileOffset(entry.Name); c < image.size() && image[c] != '\0'; ++c)
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(image[c])));
    names.push_back(name);
  }
  return names;
}

TEST(LoadTimeImports, NeitherTheWindowingNorTheHttpsLibrariesLoadAtStart) {
#ifndef _WIN64
  GTEST_SKIP() << "the 32-bit build loads them at start: no delay-import libraries on 32-bit x86";
#endif
  std::ifstream file(ProgramPath(), std::ios::binary);
  ASSERT_TRUE(file) << ProgramPath();
  const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::vector<std::string> imports = LoadTimeImports(image);
  ASSERT_NE(std::find(imports.begin(), imports.end(), "kernel32.dll"), imports.end())
      << "the import directory was not read";
  for (const char* late :
       {"user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll", "crypt32.dll", "secur32.dll"})
    EXPECT_EQ(std::find(imports.begin(), imports.end(), late), imports.end()) << late << " loads at start";
}

}  // namespace
