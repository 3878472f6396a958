#pragma once
// What a run leaves for the close-time steps: whether a new copy of the
// updater itself is staged, and which files were put in place. Written by
// the worker while it runs (InstalledNames also just before, by the
// completion of an interrupted install); read by the close-time steps once
// it has ended. The worker's own state over the run lives with it
// (worker/worker_state.h); the window never reads either: it gets copies of
// facts through WorkerHost.
#include <string>
#include <vector>

namespace vx {

struct RunResults {
  // A new copy of the updater itself is staged: the close-time steps replace it.
  bool SelfUpdate = false;
  // File-name parts this run put in place (an interrupted install completed
  // at start, then the install pass).
  std::vector<std::string> InstalledNames;
};

}  // namespace vx
