#include "core/folder_access.h"

#include "core/app_paths.h"
#include "sys/files.h"
#include "sys/last_error.h"

namespace vx {
namespace {

std::string WithoutFinalSeparator(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
}

// Empty when a file can be made and deleted in `folder`.
std::string WhyNotWritable(const std::string& folder) {
  const std::string check = paths::WriteCheck(folder);
  OutputFile file;
  if (!file.Open(check)) return folder + " cannot be written: " + DescribeErrorCode(LastErrorCode());
  file.Close();
  // A folder that lets a file be made but not deleted would collect one
  // per run: it counts as one that cannot be written.
  if (!DeleteFileAt(check)) return folder + " keeps its files: " + DescribeErrorCode(LastErrorCode());
  return {};
}

}  // namespace

std::string WhyFoldersCannotBeWritten(const std::string& appDir, bool appFolderWritten) {
  const std::string app = WithoutFinalSeparator(appDir);
  // A locked folder is found before anything is made in it. A folder that
  // is not there yet (a moved installation) is made with the two below.
  if (!appFolderWritten && FolderExists(app)) {
    if (std::string why = WhyNotWritable(app); !why.empty()) return why;
  }
  const std::string staging = paths::StagingFolder(appDir);
  const std::string backup = paths::BackupFolder(appDir);
  // Both are looked at before either is made: a file in the way of the
  // second must not leave the first made for nothing.
  for (const std::string& folder : {staging, backup}) {
    if (FileExists(folder)) return folder + " is a file, not a folder";
  }
  for (const std::string& folder : {staging, backup}) {
    if (FolderExists(folder)) continue;
    if (!CreateFolders(folder)) return folder + " cannot be made: " + DescribeErrorCode(LastErrorCode());
  }
  return {};
}

}  // namespace vx
