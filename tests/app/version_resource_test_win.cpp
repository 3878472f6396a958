// The version in the file properties of both shipped executables, VxUpdate.exe
// and vxpublish.exe, read back the way Explorer reads it (GetFileVersionInfo),
// against the version the build set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vx_version.h"

namespace {

struct Program {
  const char* FileName;
  const char* Description;
};

const Program kPrograms[] = {
    {"VxUpdate.exe", "VxUpdate program updater"},
    {"vxpublish.exe", "VxUpdate publisher's tool"},
};

// Runs each test once per program. SetUp loads the whole version block into data_ before the test
// body, and the queries hand out pointers into that buffer, so it must not be resized while one is
// in use.
class VersionResource : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VX_TEST_BIN_DIR");
    const std::string path = std::string(dir ? dir : ".") + "\\" + GetParam().FileName;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 is how the call reports failure. The fatal check also keeps the test body from
    // running on an empty buffer.
    ASSERT_GT(size, 0u) << path << ": no version resource (error " << ::GetLastError() << ")";
    data_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, data_.data()));
  }

  std::string Text(const char* name) {
    // Strings are looked up under one fixed language and code page, so a resource that files them
    // under another key reads as missing.
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    // A marker text is returned instead of a null pointer, so an absent string shows up as an
    // ordinary mismatch.
    if (!::VerQueryValueA(data_.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
      return "<missing>";
    return std::string(value);
  }

  std::vector<char> data_;
};

TEST_P(VersionResource, NumbersMatchTheBuildVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, hence minor before major: version 1.2 gives 0x00010002.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(VX_VERSION_MINOR, VX_VERSION_MAJOR)));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(VX_VERSION_TWEAK, VX_VERSION_PATCH)));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_P(VersionResource, TextsNameTheProduct) {
  EXPECT_EQ(Text("ProductName"), "VxUpdate");
  EXPECT_EQ(Text("FileVersion"), VX_VERSION_TEXT);
  EXPECT_EQ(Text("ProductVersion"), VX_VERSION_TEXT);
  EXPECT_EQ(Text("OriginalFilename"), GetParam().FileName);
  EXPECT_EQ(Text("FileDescription"), GetParam().Description);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, VersionResource, ::testing::ValuesIn(kPrograms),
    [](const ::testing::TestParamInfo<Program>& info) {
      // googletest allows only letters, digits and underscores in these names, so the text is cut
      // at the dot: VxUpdate.exe becomes VxUpdate.
      return std::string(info.param.FileName).substr(0, std::string(info.param.FileName).find('.'));
    });

}  // namespace
