#pragma once
// The files of a server folder as the publisher's file system shows them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sys/file_time.h"
#include "trust/sha256.h"

namespace vx::publish {

struct ServerFile {
  // Relative to the folder, "/" between folders, the name's bytes as the
  // file system gives them (the ANSI code page on Windows).
  std::string Relative;
  std::string FullPath;  // for opening it
  std::int64_t Size = 0;
  FileTime LastWrite = 0;  // UTC, as the file system keeps it
};

// Every regular file below `folder`, recursively, in no particular order.
// Uploaders and build jobs write the folder too, so a link anywhere in it
// (a symbolic link, a junction, a mount point; to a file, a folder or
// nothing), also at a skipped name such as objects/, fails the whole
// listing with its name and target: followed, it would publish whatever it
// points at (the signing key, say). `skip` is asked for each relative path,
// of a file or of a folder (a skipped folder is not read).
// false and `error` when the folder or a subfolder cannot be read, holds a
// link, or a name cannot be written in the ANSI code page.
bool ListServerFolder(const std::string& folder, const std::function<bool(const std::string&)>& skip,
                      std::vector<ServerFile>& files, std::string& error);

// The SHA-256 of the file's bytes, opened without following a link; fails
// when it cannot be read, has become a link, or its size changed since it
// was listed (a file being uploaded).
std::optional<Sha256Digest> HashServerFile(const ServerFile& file, std::string& error);

// The folder's own name (the last segment of its full path), as the file
// system gives it; empty when it has none (a drive or "/").
std::string FolderOwnName(const std::string& folder);

// Creates the file only when no file of that name exists, readable by its
// owner only where the system allows: a private key must never overwrite
// another one.
bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error);

// The temporary files vxpublish writes in the server folder (the list, kept
// publications, objects and patches before their rename): created only when
// nothing of that name exists, so never through a link planted at it
// (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW), readable by all like the files
// they become. Together with a name no one can foresee (TemporaryBeside),
// an uploader cannot make vxpublish write anywhere else.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& error);

// `from` (opened as itself, never through a link) copied into the new file
// `to`, made as WriteNewFile makes it.
bool CopyIntoNewFile(const std::string& from, const std::string& to, std::string& error);

}  // namespace vx::publish
