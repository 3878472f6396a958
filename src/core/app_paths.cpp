/*
 * Cuts paths and file names as plain text, without looking at the disk.
 */
#include "core/app_paths.h"

namespace vx::paths {

std::string FolderOfPath(const std::string& path) {
  const auto pos = path.find_last_of("\\:");
  std::string folder = pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::string ChangeExtension(const std::string& name, const std::string& extension) {
  // A separator after the last dot wins the search, so "a.b\c" counts as having no extension.
  const auto dot = name.find_last_of(".\\:");
  if (dot == std::string::npos || name[dot] != '.') return name + extension;
  return name.substr(0, dot) + extension;
}

}  // namespace vx::paths
