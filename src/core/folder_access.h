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
// folder included) and tries a write in each of the three folders: a file
// made and deleted at once. Empty when all can be written; otherwise why
// not, for the run log, naming the first folder that failed. In a folder
// that cannot be written this writes nothing.
std::string WhyFoldersCannotBeWritten(const std::string& appDir);

}  // namespace vx
