// Whether a run may store anything: the folders it makes, the reason it
// gives when it may not, and that the check itself leaves nothing behind.
#include "core/folder_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

TEST(FolderAccess, WritableFoldersAreMadeAndTheCheckLeavesNothing) {
  test::TempFolder folder;
  const std::string app = folder.Path() + "\\app\\";
  ASSERT_TRUE(CreateFolders(app));
  ASSERT_TRUE(WriteWholeFile(app + "Main.exe", "main"));
  EXPECT_EQ(WhyFoldersCannotBeWritten(app), "");
  EXPECT_TRUE(FileNamesIn(folder.Path()).empty()) << "nothing beside the application folder either";
  EXPECT_TRUE(FolderExists(app + "Update"));
  EXPECT_TRUE(FolderExists(app + "Backup"));
  EXPECT_EQ(FileNamesIn(app), std::vector<std::string>{"Main.exe"});
  EXPECT_TRUE(FileNamesIn(app + "Update").empty());
  EXPECT_TRUE(FileNamesIn(app + "Backup").empty());
  // The next run finds them made and still writable.
  EXPECT_EQ(WhyFoldersCannotBeWritten(app), "");
}

TEST(FolderAccess, AMissingApplicationFolderIsMadeWithItsParents) {
  test::TempFolder folder;
  const std::string app = folder.Path() + "\\moved\\deeper\\";
  EXPECT_EQ(WhyFoldersCannotBeWritten(app), "");
  EXPECT_TRUE(FolderExists(app + "Update"));
  EXPECT_TRUE(FolderExists(app + "Backup"));
}

// Where something stands in the way, the reason names the folder that
// failed, and neither folder is made: the run writes nothing.
TEST(FolderAccess, AFileInTheWayIsNamedAndNothingIsMade) {
  struct Case {
    const char* what;
    const char* file;   // made as a file, inside the parent of the application folder
    const char* named;  // in the reason
  };
  const Case cases[] = {
      {"a file named Update", "app\\Update", "Update is a file"},
      {"a file named Backup", "app\\Backup", "Backup is a file"},
      {"the application folder is a file", "app", "Update cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    const std::string parent = folder.Path() + "\\";
    if (std::string(c.file) != "app") {
      ASSERT_TRUE(CreateFolders(parent + "app"));
    }
    ASSERT_TRUE(WriteWholeFile(parent + c.file, "in the way"));
    const std::string app = parent + "app\\";
    const std::string why = WhyFoldersCannotBeWritten(app);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    EXPECT_FALSE(FolderExists(app + "Update"));
    EXPECT_FALSE(FolderExists(app + "Backup"));
  }
}

}  // namespace
}  // namespace vx
