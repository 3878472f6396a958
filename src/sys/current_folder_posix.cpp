#include <unistd.h>

#include <climits>
#include <string>

#include "sys/current_folder.h"
#include "sys/text_rules.h"

namespace vx {

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char buffer[PATH_MAX] = {};
  if (::getcwd(buffer, sizeof buffer) == nullptr) return;
  previous_ = buffer;
  entered_ = ::chdir(ForwardSlashes(folder).c_str()) == 0;
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (entered_ && ::chdir(previous_.c_str()) != 0) {
    // Nothing to fall back to; later relative paths are not used by the run.
  }
}

}  // namespace vx
