#include <gtest/gtest.h>

#include <sstream>

#include "commands/command_table.h"
#include "support/openssl_env.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "tools/test_paths.h"

namespace vx::publish {
namespace {

// Only a case-sensitive file system holds both; the updater would request
// one path for the two.
TEST(PublishNames, NamesThatDifferOnlyInCaseAreRefused) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  test::TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / "Sales.exe", "1"));
  ASSERT_TRUE(WriteWholeFile(folder / "sales.exe", "2"));
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunCommandLine(
      {"sign", test::ToolPath(folder.Path()), "--key", test::OpensslFixturePath("key.pem")}, 0, out, err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.str().find("both requested as sales.exe"), std::string::npos) << err.str();
  EXPECT_FALSE(FileExists(folder / "vxupdate.manifest"));
}

}  // namespace
}  // namespace vx::publish
