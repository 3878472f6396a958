#pragma once
// An install folder for the tests that start the real VxUpdate.exe or build
// its window: a fresh folder under %TEMP%, removed with everything in it at
// the end, with the program's settings file written on request.
#include <string>

namespace vx::test {

// A folder under %TEMP% removed at the end, with VxUpdate.ini beside a
// (not present) VxUpdate.exe.
class InstallFolder {
 public:
  InstallFolder();
  ~InstallFolder();
  std::string Path() const { return path_; }  // ends in "\"
  std::string ExePath() const { return path_ + "VxUpdate.exe"; }
  void WriteSettings(const std::string& text) const;

 private:
  std::string path_;
};

}  // namespace vx::test
