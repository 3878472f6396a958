/*
 * Walks a held folder depth first and collects its regular files with paths relative to the start.
 * ListInto lists a folder, opens each subfolder from its parent's handle and calls itself with the
 * longer prefix. The first failure ends the walk, and `files` may then hold a part of the listing.
 */
#include "platform/server_folder.h"

namespace vx::publish {
namespace {

bool ListInto(const FolderHandle& folder, const std::string& prefix,
              const std::function<bool(const std::string&)>& skip, std::vector<ServerFile>& files,
              std::string& error) {
  std::vector<FolderEntry> entries;
  if (!folder.Entries(entries, error)) return false;
  for (const FolderEntry& entry : entries) {
    // Within prefix "a/b" the entry "c" becomes "a/b/c"; at the top the prefix is empty and no
    // slash is added.
    const std::string relative = prefix.empty() ? entry.Name : prefix + "/" + entry.Name;
    // `skip` is asked only in the folder and file cases, so a link or a device fails the listing
    // even under a name that would be skipped.
    switch (entry.Facts.Kind) {
      case EntryKind::Link:
        error = relative + " is a link to " + folder.LinkTarget(entry.Name) +
                ": links are not published, nothing was signed (remove it, or copy the file in)";
        return false;
      case EntryKind::Other:
        error = relative +
                " is not a regular file or folder (a FIFO, socket or device): it is not published, nothing "
                "was signed (remove it)";
        return false;
      case EntryKind::Folder: {
        if (skip(relative)) continue;
        const auto inner = folder.Folder(entry.Name, false, error);
        if (!inner) return false;
        // The folder opened must be the one listed: one swapped in between
        // (for another folder, or a link's target) is not read.
        if (entry.Facts.Identity != 0 && (inner->Facts().Identity != entry.Facts.Identity ||
                                          inner->Facts().Device != entry.Facts.Device)) {
          error = relative + " was replaced while it was listed; nothing was signed";
          return false;
        }
        if (!ListInto(*inner, relative, skip, files, error)) return false;
        continue;
      }
      case EntryKind::File:
        if (skip(relative)) continue;
        files.push_back(
            {relative, entry.Facts.Size, entry.Facts.LastWrite, entry.Facts.Device, entry.Facts.Identity});
        continue;
    }
  }
  return true;
}

}  // namespace

bool ListServerFolder(const FolderHandle& folder, const std::function<bool(const std::string&)>& skip,
                      std::vector<ServerFile>& files, std::string& error) {
  return ListInto(folder, std::string(), skip, files, error);
}

}  // namespace vx::publish
