#pragma once
// File operations on paths in the ANSI code page. Paths use "\" as separator;
// the POSIX implementation (native tests only) maps "\" to "/".
// Every operation reports success as a bool, as the run decides per step.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sys/file_time.h"

namespace vx {

bool FileExists(const std::string& path);  // a file, not a folder

// What one lookup tells of an existing path, for callers that need more
// than one fact of it: each system call costs, under Wine a round trip.
struct PathFacts {
  bool Folder = false;
  bool ReadOnly = false;
  FileTime LastWrite = 0;
  std::int64_t Size = 0;  // bytes; 0 for a folder
};
std::optional<PathFacts> LookUpPath(const std::string& path);  // nullopt: nothing there
bool FolderExists(const std::string& path);                    // a folder, not a file
bool DeleteFileAt(const std::string& path);
// Deletes the file; true also when there was none (but false for a folder).
bool DeleteFileIfPresent(const std::string& path);
// Moves or renames; never replaces an existing destination.
bool RenameFile(const std::string& from, const std::string& to);
// Moves or renames over an existing destination in one step: the destination
// name holds the old file or the new one at every instant, never neither.
// Write-through: it returns once the move is on disk. A read-only
// destination is refused on Windows (clear the attribute first).
bool MoveReplacing(const std::string& from, const std::string& to);
// A second name `link` for the existing file `existing` (a hard link: both
// names share one file, its data and its attributes). False where the file
// system has no hard links or `link` exists.
bool CreateHardLinkAt(const std::string& existing, const std::string& link);
// Copies `from` to the new file `to` (never over an existing one), keeping
// the last-write time, not read-only, and flushed to disk before it returns.
bool CopyFileTo(const std::string& from, const std::string& to);
// The read-only attribute (on POSIX: no write permission for the owner).
bool IsReadOnly(const std::string& path);
bool SetReadOnly(const std::string& path, bool readOnly);
// The names of the files (not folders) directly inside `folder`, in no
// particular order; empty when the folder cannot be listed.
std::vector<std::string> FileNamesIn(const std::string& folder);
// Creates the folder and any missing parents; an existing folder counts as
// made, an existing file of that name is a failure.
bool CreateFolders(const std::string& path);

std::optional<FileTime> GetLastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, FileTime time);

std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Puts `replacement` in place of `target`, keeping the target's attributes
// and access rights, and the replaced copy under `backup` (ReplaceFile on
// Windows; `backup` must not exist). On failure the copies can be left under
// any of the three names (ReplaceFile's errors 1176 and 1177): the caller
// looks for them before it deletes anything.
bool ReplaceFileWith(const std::string& target, const std::string& replacement, const std::string& backup);

// Puts the complete file `temporary` in place of `target` in one step, or
// renames it when there is no target yet. The replaced copy waits as
// `target` + ".old" until the new one is in place and is put back when the
// replace fails, so `target` is never lost; `temporary` is deleted on failure.
bool PutFileInPlace(const std::string& temporary, const std::string& target);

// A file being written from the start, closed on destruction. Used for
// streamed downloads, so no whole body is ever held in memory.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  // Creates or truncates the file.
  bool Open(const std::string& path);
  // Opens an existing file for writing after its last byte.
  bool OpenAtEnd(const std::string& path);
  // Reads the first `size` bytes of `path` in pieces into `take`, which may
  // stop the read by returning false. False when the file is shorter, a
  // read failed or `take` stopped it.
  static bool ReadStart(const std::string& path, std::int64_t size,
                        const std::function<bool(const char*, std::size_t)>& take);
  bool Write(const char* data, std::size_t size);
  // Sets the last-write time through the open handle, so the file need not
  // be opened again; call after the last write.
  bool SetLastWriteTime(FileTime time);
  // Flushes and closes; false when any write or the close failed.
  bool Close();
  bool IsOpen() const;

 private:
  void Reset();
  std::intptr_t handle_ = -1;
  bool writeFailed_ = false;  // remembered so Close can report it
};

}  // namespace vx
