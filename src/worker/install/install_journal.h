#pragma once
// The install journal: a small file beside the staged copies that names the
// files an install pass is putting in place while it runs. A pass that was
// cut short (the process killed, the machine switched off) leaves it behind,
// and the next start finishes that pass before it asks the server anything,
// so an interrupted update is completed even while the server is down.
#include <optional>
#include <string>
#include <vector>

namespace vx {

// Writes the journal naming `names` (file-name parts, in install order),
// replacing any earlier one in one step, so a reader never sees half of it.
bool WriteInstallJournal(const std::string& appDir, const std::vector<std::string>& names);

// The names of the journal; nullopt when there is none or it is not one this
// program wrote (names that the name rule refuses or that carry a folder
// part make it invalid as a whole; `ownName` is the executable's name).
std::optional<std::vector<std::string>> ReadInstallJournal(const std::string& appDir,
                                                           const std::string& ownName);

void RemoveInstallJournal(const std::string& appDir);

// Run at start, before the settings are read (the settings file may be one
// of the files): for every name of a journal left behind, installs the
// staged copy when it is still there, or, when neither the file nor its
// staged copy is there, moves its backup copy back. Then removes the journal
// and every stale partial file (".vxpart") in the staging and backup
// folders. The own executable is never touched here. Returns the names put
// in place from their staged copies.
std::vector<std::string> RecoverInterruptedInstall(const std::string& appDir, const std::string& ownName);

}  // namespace vx
