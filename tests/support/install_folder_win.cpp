/*
 * Makes a new folder under the user's temporary path, writes a settings file into it on request
 * and deletes the whole tree when the object goes. Failing to make the folder throws, while
 * failures during removal are ignored.
 */
#include "support/install_folder_win.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

namespace vx::test {
namespace {

// Removes a folder with everything below it; best effort.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  // The folder must end in "\", because "*" and the names found are appended directly.
  HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Without this the recursion would go round in "." and climb into the parent. In a do loop,
      // continue still runs the FindNextFileA condition.
      if (name == "." || name == "..") continue;
      // Files have their attributes reset first, because DeleteFileA refuses a read-only file.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + "\\");
      } else {
        ::SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA((folder + name).c_str());
      }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace

InstallFolder::InstallFolder() {
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  // Process ids repeat between runs: take the first name not in use.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = std::string(temp) + "vxwindow_" + std::to_string(::GetCurrentProcessId()) +
                                  "_" + std::to_string(attempt) + "\\";
    // The call fails when the name exists, so success means that the folder is new and belongs to
    // this object.
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

InstallFolder::~InstallFolder() { RemoveTree(path_); }

void InstallFolder::WriteSettings(const std::string& text) const {
  // Binary mode keeps the line ends exactly as the test wrote them.
  std::ofstream out(path_ + "VxUpdate.ini", std::ios::binary);
  out << text;
}

}  // namespace vx::test
