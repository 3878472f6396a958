/*
 * Answers name lookups where no aliases exist: a path that stat finds keeps its last part as
 * written, and alias tables stay empty.
 */
#include "sys/held_name.h"

#include <sys/stat.h>

#include "sys/text_rules.h"

namespace vx {

std::optional<std::string> HeldFileName(const std::string& path) {
  struct stat facts {};
  if (::stat(ForwardSlashes(path).c_str(), &facts) != 0) return std::nullopt;
  return FileNamePart(path);
}

FolderAliases FolderAliases::Read(const std::string&) { return {}; }

std::optional<std::string> FolderAliases::LongNameOf(std::string_view) const { return std::nullopt; }

}  // namespace vx
