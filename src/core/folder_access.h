#pragma once
// Whether a run may store anything in the application folder. A run fetches
// into Update\, keeps the replaced copies in Backup\ and puts the new ones in
// the folder itself; where any of the three cannot be written (Program Files
// for a user without rights, a hardened folder, a file where a folder should
// be), the run stores nothing and only starts the main program, so a desk
// never loses its program because an update could not be stored.
#include <string>

namespace vx {

// Makes Update\ and Backup\ (with any missing parents, the application
// folder included) where they are missing. Empty when the run may store;
// otherwise why not, for the run log, naming the first folder that failed.
// In a folder that cannot be written this writes nothing.
//
// Nothing is written only to find out: a check at every start would cost
// every start. The application folder counts as written when the run's log
// was just opened in it (`appFolderWritten`); otherwise a file is made and
// deleted there at once. A folder made now was written by its making; one
// already there is taken as it is, and its first real write (a download
// into Update\) tells the rest, as a failed write of that file.
std::string WhyFoldersCannotBeWritten(const std::string& appDir, bool appFolderWritten = false);

}  // namespace vx
