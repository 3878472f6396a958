#pragma once
// The name the file system holds for an existing file or folder. On Windows
// a path's last part may be a short (8.3) alias of a longer name, generated
// by the file system or set by an administrator: "VXUPDA~1.SEQ" opens
// "vxupdate.sequence". Comparing what a name opens, not how it is written,
// is the one sound way to tell two names of the same file apart.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// The long name of the last part of `path` as the file system holds it, or
// nullopt when nothing is there (or it cannot be looked up). Elsewhere than
// Windows there are no aliases: the last part as written.
std::optional<std::string> HeldFileName(const std::string& path);

// The short aliases of one folder's entries, read in one pass, each with the
// long name it opens. Checking many names against a folder this way reads
// the folder once; a lookup of a whole path reads every folder on its way,
// which for a few hundred names is most of a start under Wine. The table is
// what the folder held when it was read.
class FolderAliases {
 public:
  // Reads `folder` now; a missing or unreadable folder has no aliases, and
  // elsewhere than Windows there are none.
  static FolderAliases Read(const std::string& folder);

  // The long name of the entry whose short alias `part` is (any letter
  // case); nullopt when `part` is no entry's alias. For one name part, with
  // no "\\".
  std::optional<std::string> LongNameOf(std::string_view part) const;

 private:
  std::vector<std::pair<std::string, std::string>> aliases_;  // alias, long name
};

}  // namespace vx
