/*
 * Puts a name behind a folder path; an empty folder still gets the separator.
 */
#include "platform/folder_path.h"

namespace vx::publish {

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + kPathSeparator + name;
}

}  // namespace vx::publish
