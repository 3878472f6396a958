/*
 * Checks that the reported major version is at least 5.
 */
#include <gtest/gtest.h>

#include "sys/os_version.h"

namespace vx {
namespace {

TEST(OsVersion, ReportsTheRunningSystem) {
  const OsVersion version = GetOsVersion();
  EXPECT_GE(version.Major, 5u);
}

}  // namespace
}  // namespace vx
