#pragma once
// A folder of the server tree held open, and everything beneath it reached
// from that handle, never by a path from the top. Uploaders and build jobs
// write the same tree and may swap any folder in it for a link at any
// moment; a path opened by name from the top would follow that link out of
// the tree, to the signing key or to a folder the publisher can write.
//
// Contract:
//  - A relative path ("a/b/c", "/" between parts, no "." or ".." part) is
//    resolved beneath the handle without following any link, part by part
//    (POSIX: openat2 RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS where the kernel has
//    it, else one openat O_NOFOLLOW per part; Windows: each part opened as
//    itself, refused when a reparse point, and its final path checked to
//    lie under the handle's own). A link met fails the call, naming it.
//  - A file is opened without waiting (a FIFO, a socket or a device is
//    refused at once, named) and checked to be a regular file.
//  - Writes, renames and deletes happen in the held folder itself, so a link
//    put at the folder's name afterwards redirects none of them.
//  - Path() is for messages only; nothing is opened through it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/file_time.h"

namespace vx::publish {

enum class EntryKind { File, Folder, Link, Other };

struct EntryFacts {
  EntryKind Kind = EntryKind::Other;
  std::int64_t Size = 0;
  FileTime LastWrite = 0;  // UTC, as the file system keeps it
  // Which file it is: device and inode (Windows: volume serial and file index).
  std::uint64_t Device = 0;
  std::uint64_t Identity = 0;
};

struct FolderEntry {
  std::string Name;  // the file system's bytes (the ANSI code page on Windows)
  EntryFacts Facts;
};

// An open file of the tree, read or written through its handle only.
class HeldFile {
 public:
  struct State;
  HeldFile();
  explicit HeldFile(std::shared_ptr<State> state);
  ~HeldFile();
  HeldFile(HeldFile&&) noexcept;
  HeldFile& operator=(HeldFile&&) noexcept;

  // Bytes read (0 at the end), or -1 on a read error.
  std::int64_t Read(char* buffer, std::size_t size);
  bool WriteAll(const char* data, std::size_t size);
  // Flushes and closes a written file; false when its bytes may not be whole.
  bool Close();
  const EntryFacts& Facts() const;

 private:
  std::shared_ptr<State> state_;
};

class FolderHandle {
 public:
  struct State;
  FolderHandle();
  explicit FolderHandle(std::shared_ptr<State> state);
  ~FolderHandle();

  // The top of the tree: `path` as given; its own last part must be a
  // folder, not a link to one.
  static std::optional<FolderHandle> OpenTop(const std::string& path, std::string& error);

  // The folder `relative` beneath this one; `create` makes a missing last part.
  std::optional<FolderHandle> Folder(const std::string& relative, bool create, std::string& error) const;
  // The names in this folder with their facts (links not followed).
  bool Entries(std::vector<FolderEntry>& entries, std::string& error) const;
  // Facts of the name `relative` (links not followed); nullopt when absent
  // or unreachable without following a link.
  std::optional<EntryFacts> Look(const std::string& relative) const;
  // Where the link at `name` points, for the message that refuses it.
  std::string LinkTarget(const std::string& name) const;
  // The regular file `relative`, opened to read; refused otherwise.
  std::optional<HeldFile> OpenFile(const std::string& relative, std::string& error) const;
  // The new file `name` in this folder, created only when nothing has that
  // name (so never through a link planted there), readable by all.
  std::optional<HeldFile> CreateNew(const std::string& name, std::string& error) const;
  // `from` renamed over `to`, both in this folder.
  bool Rename(const std::string& from, const std::string& to, std::string& error) const;
  // Removes the file `name` of this folder (never what a link points at).
  bool Delete(const std::string& name, std::string& error) const;
  // Facts of this folder itself.
  EntryFacts Facts() const;
  const std::string& Path() const;

 private:
  std::shared_ptr<State> state_;
};

// The file `relative` whole, when it is a regular file of at most `cap` bytes.
enum class HeldRead { Read, Missing, TooLarge, Refused };
HeldRead ReadHeldFile(const FolderHandle& folder, const std::string& relative, std::size_t cap,
                      std::string& bytes, std::string& error);

// `bytes` written to the new file `temporary` in `folder` (a name no one can
// foresee) and renamed over `name` in one step: a reader of `name` gets the
// old bytes or the new ones.
bool ReplaceHeldFile(const FolderHandle& folder, const std::string& name, const std::string& temporary,
                     const std::string& bytes, std::string& error);

// With VXPUBLISH_TEST_PAUSE=MOMENT=PATH set, at MOMENT: writes PATH.paused
// and waits for the test to create PATH, so a test can change the tree at
// the worst moment on purpose. Does nothing without the variable.
void PauseForTest(const char* moment);

}  // namespace vx::publish
