#pragma once
// The files of a server folder as the publisher's file system shows them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_handle.h"
#include "sys/file_time.h"

namespace vx::publish {

struct ServerFile {
  // Relative to the folder, "/" between folders, the name's bytes as the
  // file system gives them (the ANSI code page on Windows).
  std::string Relative;
  std::int64_t Size = 0;
  FileTime LastWrite = 0;  // UTC, as the file system keeps it
  // Which file was listed (platform/folder_handle.h); 0 where unknown.
  std::uint64_t Device = 0;
  std::uint64_t Identity = 0;
};

// Every regular file below `folder`, recursively, in no particular order,
// each folder read through its own handle. Uploaders and build jobs write
// the folder too, so a link anywhere in it (a symbolic link, a junction, a
// mount point; to a file, a folder or nothing), also at a skipped name such
// as objects/, fails the whole listing with its name and target: followed,
// it would publish whatever it points at (the signing key, say). So does
// anything that is neither a file nor a folder (a FIFO, a socket, a
// device), named, without waiting on it. `skip` is asked for each relative
// path, of a file or of a folder (a skipped folder is not read).
// false and `error` when the folder or a subfolder cannot be read, holds a
// link or another kind, or a name cannot be written in the ANSI code page.
bool ListServerFolder(const FolderHandle& folder, const std::function<bool(const std::string&)>& skip,
                      std::vector<ServerFile>& files, std::string& error);

// The folder's own name (the last segment of its full path), as the file
// system gives it; empty when it has none (a drive or "/").
std::string FolderOwnName(const std::string& folder);

// Creates the file only when no file of that name exists, readable by its
// owner only where the system allows: a private key must never overwrite
// another one.
bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace vx::publish
