// The name rules against the short names the file system really gives: each
// file the updater keeps is created, its alias asked of the system, and the
// alias must be refused as a listed name.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/name_rules.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/held_name.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

// The short form of the last part of an existing path ("" when the system
// gives none).
std::string ShortNameOf(const std::string& path) {
  char buffer[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  return FileNamePart(std::string(buffer, length));
}

TEST(NameRulesOnDisk, TheShortNameOfEveryKeptFileIsRefused) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string app = folder.Path() + "\\";
  const OwnFiles own{app, "SalesUpdater.exe"};
  ASSERT_TRUE(CreateFolders(app + "Update\\receiving.vxpart"));
  ASSERT_TRUE(CreateFolders(app + "Backup"));
  const std::string kept[] = {
      "Update\\vxupdate.sequence",
      "Update\\vxupdate.sequence.tmp",
      "Update\\vxupdate.sequence.old",
      "Update\\vxupdate.kept",
      "Update\\vxupdate.kept.tmp",
      "Update\\vxupdate.kept.old",
      "Update\\vxupdate.kept.validators",
      "Update\\vxupdate.kept.validators.tmp",
      "Update\\vxupdate.kept.validators.old",
      "Update\\install.vxjournal",
      "Update\\receiving.vxpart\\Sales Report.dll.vxpart",
      "SalesUpdater.log",
      "SalesUpdater.log.1",
  };
  for (const std::string& relative : kept) ASSERT_TRUE(WriteWholeFile(app + relative, "kept")) << relative;

  // The same answers from the folders' aliases read once, as the settings
  // loader checks its list.
  const OwnFolderAliases read = ReadOwnFolderAliases(app);
  const OwnFiles ownRead{app, "SalesUpdater.exe", &read};

  int aliases = 0;
  for (const std::string& relative : kept) {
    const std::string path = app + relative;
    const std::string alias = ShortNameOf(path);
    const std::string longName = FileNamePart(relative);
    ASSERT_FALSE(alias.empty()) << relative;
    if (SameNameIgnoringCase(alias, longName)) continue;  // no short names on this volume
    ++aliases;
    EXPECT_FALSE(IsConfinedName(alias, own)) << relative << " answers to " << alias;
    EXPECT_FALSE(IsConfinedName("sub\\" + alias, own)) << relative << " answers to " << alias;
    EXPECT_FALSE(IsConfinedName(alias, ownRead)) << relative << " answers to " << alias;
    // What the alias opens is the kept file itself.
    EXPECT_EQ(HeldFileName(path.substr(0, path.rfind('\\') + 1) + alias),
              std::optional<std::string>(longName))
        << alias;
  }
  const std::string receiving = ShortNameOf(app + "Update\\receiving.vxpart");
  EXPECT_FALSE(IsConfinedName(receiving, own)) << "the transfers' folder answers to " << receiving;
  std::printf("kept files with a short name of their own: %d\n", aliases);

  // A listed file's own alias stays usable, and the long names as well.
  ASSERT_TRUE(WriteWholeFile(app + "Sales Report.dll", "listed"));
  const std::string listedAlias = ShortNameOf(app + "Sales Report.dll");
  EXPECT_TRUE(IsConfinedName(listedAlias, own)) << listedAlias;
  EXPECT_TRUE(IsConfinedName("Sales Report.dll", own));
  const OwnFolderAliases readAgain = ReadOwnFolderAliases(app);
  const OwnFiles ownReadAgain{app, "SalesUpdater.exe", &readAgain};
  EXPECT_TRUE(IsConfinedName(listedAlias, ownReadAgain)) << listedAlias;
  EXPECT_TRUE(IsConfinedName("Sales Report.dll", ownReadAgain));
}

TEST(NameRulesOnDisk, HeldNameIsWhatThePathOpens) {
  test::TempFolder folder;
  const std::string path = folder / "a long file name.dat";
  EXPECT_EQ(HeldFileName(path), std::nullopt);
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  EXPECT_EQ(HeldFileName(path), std::optional<std::string>("a long file name.dat"));
  const std::string alias = ShortNameOf(path);
  EXPECT_EQ(HeldFileName(folder / alias), std::optional<std::string>("a long file name.dat")) << alias;
}

TEST(NameRulesOnDisk, FolderAliasesAnswerAsTheDiskDoes) {
  test::TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / "a long file name.dat", "x"));
  ASSERT_TRUE(WriteWholeFile(folder / "short.dat", "x"));
  const std::string alias = ShortNameOf(folder / "a long file name.dat");
  ASSERT_FALSE(alias.empty());
  const FolderAliases table = FolderAliases::Read(folder.Path());
  if (!SameNameIgnoringCase(alias, "a long file name.dat")) {
    EXPECT_EQ(table.LongNameOf(alias), std::optional<std::string>("a long file name.dat")) << alias;
    EXPECT_EQ(table.LongNameOf(LowerCase(alias)), std::optional<std::string>("a long file name.dat"))
        << alias;
  }
  // A name that is its own, or nothing there, is no alias.
  EXPECT_EQ(table.LongNameOf("a long file name.dat"), std::nullopt);
  EXPECT_EQ(table.LongNameOf("short.dat"), std::nullopt);
  EXPECT_EQ(table.LongNameOf("absent.dat"), std::nullopt);
  // The same from a folder given with its closing backslash, and none from
  // a folder that is not there.
  EXPECT_EQ(FolderAliases::Read(folder.Path() + "\\").LongNameOf(alias), table.LongNameOf(alias));
  EXPECT_EQ(FolderAliases::Read(folder / "missing").LongNameOf(alias), std::nullopt);
}

}  // namespace
}  // namespace vx
