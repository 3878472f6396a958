#pragma once
// How the midas.dll step and the start of the main program ended: the
// close-time steps return them and the run log names them.

namespace vx {

enum class MidasOutcome {
  NotNeeded,  // other system, no library beside the program, or already known
  Registered,
  LoadFailed,
  NoExport,
  Failed,  // DllRegisterServer reported an error
};

enum class LaunchOutcome {
  Started,            // first start succeeded; waited until it was idle
  Missing,            // no file AppDir + MainProgram, or a refused name; message shown
  StartedFromBackup,  // backup copy moved in place and started; not waited for
  NotStartable,       // backup copy moved in place but it did not start either; message shown
  NoFallback,         // first start failed and the backup could not or may not be used; nothing shown
};

}  // namespace vx
