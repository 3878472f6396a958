#include "core/instance_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(InstanceName, OneNamePerFolderWhateverTheLetterCase) {
  const std::string sales = InstanceMutexName("C:\\Apps\\Sales\\");
  EXPECT_EQ(InstanceMutexName("c:\\APPS\\sales\\"), sales);
  EXPECT_NE(InstanceMutexName("C:\\Apps\\Stock\\"), sales);
  EXPECT_NE(InstanceMutexName("C:\\Apps\\Sales\\Sub\\"), sales);
  EXPECT_NE(InstanceMutexName("D:\\Apps\\Sales\\"), sales);
  // Korean folder names differ by bytes the case rule leaves alone.
  EXPECT_NE(InstanceMutexName("C:\\\xc6\xc4\xc0\xcf\\"), InstanceMutexName("C:\\\xc6\xc4\xc0\xd0\\"));
}

TEST(InstanceName, MachineWidePrefixAndNoOtherNamespaceSeparator) {
  const std::string prefix = "Global\\VxUpdate_Qz_";
  for (const char* folder : {"C:\\Apps\\Sales\\", "\\\\server\\share\\app\\", ""}) {
    const std::string name = InstanceMutexName(folder);
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << folder;
    EXPECT_EQ(name.size(), prefix.size() + 16) << folder;
    EXPECT_EQ(name.find('\\'), std::string("Global").size()) << folder;
    EXPECT_EQ(name.find('\\', prefix.size()), std::string::npos) << folder;
  }
}

}  // namespace
}  // namespace vx
