#include "core/instance_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(InstanceName, OneNamePerFolderWhateverTheLetterCase) {
  const std::string sales = UserLockFileName("C:\\Apps\\Sales\\");
  EXPECT_EQ(UserLockFileName("c:\\APPS\\sales\\"), sales);
  EXPECT_NE(UserLockFileName("C:\\Apps\\Stock\\"), sales);
  EXPECT_NE(UserLockFileName("C:\\Apps\\Sales\\Sub\\"), sales);
  EXPECT_NE(UserLockFileName("D:\\Apps\\Sales\\"), sales);
  // Korean folder names differ by bytes the case rule leaves alone.
  EXPECT_NE(UserLockFileName("C:\\\xc6\xc4\xc0\xcf\\"), UserLockFileName("C:\\\xc6\xc4\xc0\xd0\\"));
}

TEST(InstanceName, APlainFileNameOfFixedShape) {
  const std::string prefix = "VxUpdate_Qz_";
  for (const char* folder : {"C:\\Apps\\Sales\\", "\\\\server\\share\\app\\", ""}) {
    const std::string name = UserLockFileName(folder);
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << folder;
    EXPECT_EQ(name.size(), prefix.size() + 16 + 5) << folder;
    EXPECT_EQ(name.substr(name.size() - 5), ".lock") << folder;
    EXPECT_EQ(name.find_first_of("\\/:*?\"<>|"), std::string::npos) << folder;
  }
  // The FNV-1a hash of the empty text.
  EXPECT_EQ(UserLockFileName(""), "VxUpdate_Qz_cbf29ce484222325.lock");
}

}  // namespace
}  // namespace vx
