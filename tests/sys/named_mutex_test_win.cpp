#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/named_mutex.h"

namespace vx {
namespace {

std::string UniqueMutexName(const char* tag) {
  return std::string("VxUpdateTest.") + tag + "." + std::to_string(::GetCurrentProcessId());
}

TEST(NamedMutex, SecondInstanceIsNotFirst) {
  const std::string name = UniqueMutexName("second");
  {
    NamedMutex first(name);
    EXPECT_TRUE(first.IsFirstInstance());
    NamedMutex second(name);
    EXPECT_FALSE(second.IsFirstInstance());
    EXPECT_EQ(second.State(), NamedMutex::Ownership::HeldElsewhere);
  }
  // Both handles are closed again: the name is free for a new first instance.
  NamedMutex again(name);
  EXPECT_TRUE(again.IsFirstInstance());
}

TEST(NamedMutex, InvalidNameIsUnavailableNotAnotherInstance) {
  // A backslash outside the Global\ and Local\ prefixes is refused.
  NamedMutex bad("No\\Such\\Namespace\\" + UniqueMutexName("bad"));
  EXPECT_FALSE(bad.IsFirstInstance());
  EXPECT_EQ(bad.State(), NamedMutex::Ownership::Unavailable);
}

}  // namespace
}  // namespace vx
