#pragma once
// The program's wiring: which real steps the update window runs. Loading the
// settings, the database alias, the worker with its three passes and the
// close-time steps live in the layers below; only this file knows them all.
#include "window/main_window_win.h"

namespace vx {

WindowSteps ProgramWindowSteps();

}  // namespace vx
