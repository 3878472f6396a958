#include <unistd.h>

#include <climits>
#include <string>

#include "finish/current_folder.h"

namespace vx {
namespace {

// Paths use "\" as separator, as on Windows.
std::string HostPath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char buffer[PATH_MAX] = {};
  if (::getcwd(buffer, sizeof buffer) == nullptr) return;
  previous_ = buffer;
  entered_ = ::chdir(HostPath(folder).c_str()) == 0;
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (entered_ && ::chdir(previous_.c_str()) != 0) {
    // Nothing to fall back to; later relative paths are not used by the run.
  }
}

}  // namespace vx
