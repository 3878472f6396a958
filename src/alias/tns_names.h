#pragma once
// Keeps the database client's TNSNames.ora supplied with an entry for the
// main program's database alias.
#include "core/run_settings.h"
#include "core/user_messages.h"

namespace vx {

// Does nothing but log one line when neither [DB] DEFNAME nor the main
// program's Main.ini ([MAIN] DATABASE) names an alias. Otherwise finds the
// client's configuration folder through the registry (read only,
// nothing is created), warns when there is no client, and appends an entry
// for the alias when the file has none. Never throws: a file that cannot be
// read or written is reported in the standard error box, and the update run
// goes on.
void CheckTnsNames(const RunSettings& settings, UserMessages& messages);

}  // namespace vx
