/*
 * Gives access to a folder tree by wide paths, each opening being checked through the handle it
 * yields. OpenTop opens the starting folder and Folder goes down part by part; both, like OpenFile
 * and CreateNew, pass through OpenChecked, which refuses reparse points and compares final paths.
 * Later calls build names from Wide, which relies on the folder's handle staying open without
 * shared delete, so a parent handle must outlive the call that uses its path. Failures are read
 * from GetLastError, so messages must be built before another system call.
 */
#include <windows.h>

#include <cwctype>

#include "platform/folder_handle.h"
#include "sys/code_page.h"
#include "sys/scoped_handles_win.h"

namespace vx::publish {

// Handle belongs to the state and is closed with it unless Close has released it; Facts are a
// snapshot from the opening.
struct HeldFile::State {
  ScopedFileHandle Handle;
  EntryFacts Facts;
};

struct FolderHandle::State {
  ScopedFileHandle Handle;
  std::wstring Wide;   // the path it was opened by, for the names beneath it
  std::wstring Final;  // where it really is (GetFinalPathNameByHandleW)
  std::string Path;
  EntryFacts Facts;
};

namespace {

// Must follow the failed call directly, before another system call replaces the last error.
std::string SystemError(const std::string& what) {
  return what + " (Windows error " + std::to_string(::GetLastError()) + ")";
}

FileTime ToFileTime(const FILETIME& t) {
  // The high half is widened to 64 bits before the shift, as shifting a 32-bit value by 32 is
  // undefined. A high part of 1 and a low part of 5 give 4294967301.
  return static_cast<FileTime>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

std::int64_t ToSize(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

EntryFacts FactsOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
  EntryFacts facts;
  // The reparse bit is tested first because a junction or a link to a folder carries the directory
  // bit too and would otherwise be taken for a plain folder.
  facts.Kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                           : EntryKind::File;
  facts.Size = ToSize(sizeHigh, sizeLow);
  facts.LastWrite = ToFileTime(written);
  // Device and Identity are not set here, as attributes and find data do not hold them; OpenTop
  // and Folder fill them in from the handle's information.
  return facts;
}

// Returns the path in lower case and without trailing backslashes, the form Beneath needs for its
// plain comparison; empty on failure.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(1024, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small the call returns the size it needs, otherwise the length without
  // the terminator. A result of 1500 thus leads to a buffer of 1501 and a second call; if the path
  // has grown past that too, the function gives up.
  if (length >= path.size()) {
    path.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// Both paths must come from FinalPath. With outer "c:\pub", "c:\pub\a" passes because a backslash
// stands at index 6, while "c:\public" has the same prefix but an "l" there and fails. The folder
// itself is not beneath itself, and an empty path on either side gives false.
bool Beneath(const std::wstring& inner, const std::wstring& outer) {
  return !outer.empty() && inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == L'\\';
}

bool ValidRelative(const std::string& relative) {
  // Windows takes a backslash as a separator as well, so it would hide parts from the split below;
  // a colon could name a drive or an alternate data stream.
  if (relative.empty() || relative.find('\\') != std::string::npos || relative.find(':') != std::string::npos)
    return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? slash : slash - start);
    // A slash at the start or end, as in "/a" or "a/", leaves an empty part and is refused here.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// `path` opened as itself: a reparse point (link, junction, mount point)
// is opened, not followed, and refused; what was opened must lie under
// `outer` (empty: the top). The folder handles share no delete, so the
// folders held cannot be renamed away while vxpublish works in them.
ScopedFileHandle OpenChecked(const std::wstring& path, const std::wstring& outer, DWORD access, DWORD share,
                             DWORD disposition, bool folder, const std::string& name, std::string& error,
                             BY_HANDLE_FILE_INFORMATION& info) {
  // FILE_FLAG_BACKUP_SEMANTICS is required for opening a folder with CreateFileW; files open with
  // it too, so one call serves both.
  ScopedFileHandle handle(::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    error = ::GetLastError() == ERROR_FILE_EXISTS ? name + " already exists; it is not overwritten"
                                                  : SystemError("cannot open " + name);
    return {};
  }
  // The checks from here on ask the handle, not the path, so they concern the object that was
  // opened even if the name now leads elsewhere.
  if (!::GetFileInformationByHandle(handle.Get(), &info)) {
    error = SystemError("cannot read " + name);
    return {};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = name +
            " is a link (a reparse point: symbolic link, junction or mount point): links are not "
            "followed, nothing was done";
    return {};
  }
  // Both sides are true or false: asking for a folder and getting a file, or the reverse, is
  // refused.
  if (folder != ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    error = folder ? name + " is not a folder" : name + " is a folder, not a file";
    return {};
  }
  // The reparse check above sees just the last part; a link earlier in the path shows only in the
  // final path, which then lies outside `outer`.
  if (!outer.empty() && !Beneath(FinalPath(handle.Get()), outer)) {
    error = name + " is a link, or lies behind one: it leads outside its folder, nothing was done";
    return {};
  }
  return handle;
}

constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Without shared write, the open fails while someone has the file open for writing, and nobody can
// start writing while it is read. Shared delete still lets others rename or delete it.
constexpr DWORD kFileShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

HeldFile::HeldFile() = default;
HeldFile::HeldFile(std::shared_ptr<State> state) : state_(std::move(state)) {}
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;

// ReadFile counts in 32 bits, so a request is capped at 0x10000000 bytes and a larger one comes
// back short. The caller has to repeat until 0, the end of the file; -1 means failure.
std::int64_t HeldFile::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD piece = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
  if (!::ReadFile(state_->Handle.Get(), buffer, piece, &got, nullptr)) return -1;
  return got;
}

bool HeldFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    // Large data goes out in pieces: 0x18000000 bytes take one of 0x10000000 and one of
    // 0x08000000, if each is written whole.
    const DWORD piece = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // A success that wrote nothing counts as failure, as the loop would otherwise never end.
    if (!::WriteFile(state_->Handle.Get(), data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Ownership is released first, so that the handle is not closed a second time by the destructor;
// reading or writing afterwards is not possible.
bool HeldFile::Close() { return ::CloseHandle(state_->Handle.Release()) != 0; }

const EntryFacts& HeldFile::Facts() const { return state_->Facts; }

FolderHandle::FolderHandle() = default;
FolderHandle::FolderHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
FolderHandle::~FolderHandle() = default;

// Trimming stops at three characters to keep "C:\" whole, since "C:" alone means the current
// folder of that drive; "C:\pub\" becomes "C:\pub".
std::optional<FolderHandle> FolderHandle::OpenTop(const std::string& path, std::string& error) {
  std::string trimmed = path;
  while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  auto state = std::make_shared<State>();
  state->Wide = WideFromAnsi(trimmed);
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_LIST_DIRECTORY is more than a right to list: Windows enforces share modes only for
  // handles with read, write or delete access, so with attribute access alone the missing shared
  // delete would have no effect.
  state->Handle = OpenChecked(state->Wide, L"", FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kFolderShare,
                              OPEN_EXISTING, true, trimmed, error, info);
  if (!state->Handle) return std::nullopt;
  state->Final = FinalPath(state->Handle.Get());
  state->Path = trimmed;
  state->Facts = FactsOf(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
  state->Facts.Device = info.dwVolumeSerialNumber;
  // The file index comes in two halves; together with the volume's serial number it tells whether
  // two handles mean the same folder.
  state->Facts.Identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return FolderHandle(std::move(state));
}

std::optional<FolderHandle> FolderHandle::Folder(const std::string& relative, bool create,
                                                 std::string& error) const {
  if (!ValidRelative(relative)) {
    error = state_->Path + "\\" + relative + " is not a name beneath the folder";
    return std::nullopt;
  }
  // One part at a time, each held and checked before the next is opened.
  FolderHandle at = *this;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? slash : slash - start);
    auto state = std::make_shared<State>();
    state->Wide = at.state_->Wide + L"\\" + WideFromAnsi(part);
    state->Path = at.state_->Path + "\\" + part;
    // The result is not examined: an existing folder is fine, and after another failure
    // OpenChecked finds no folder and reports it.
    if (create) ::CreateDirectoryW(state->Wide.c_str(), nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    // Each part is checked against the final path of its direct parent, not of the top folder.
    state->Handle = OpenChecked(state->Wide, at.state_->Final, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                kFolderShare, OPEN_EXISTING, true, state->Path, error, info);
    if (!state->Handle) return std::nullopt;
    state->Final = FinalPath(state->Handle.Get());
    state->Facts =
        FactsOf(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
    state->Facts.Device = info.dwVolumeSerialNumber;
    state->Facts.Identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // `at` moves on only now, so the parent stays held while its child is created, opened and
    // checked. For "a/b" the first round ends with "a" held, the second opens "b" under it and
    // returns it.
    at = FolderHandle(std::move(state));
    if (slash == std::string::npos) return at;
    start = slash + 1;
  }
}

bool FolderHandle::Entries(std::vector<FolderEntry>& entries, std::string& error) const {
  WIN32_FIND_DATAW found{};
  const ScopedFindHandle search(::FindFirstFileW((state_->Wide + L"\\*").c_str(), &found));
  if (!search) {
    error = SystemError("cannot read the folder " + state_->Path);
    return false;
  }
  // FindFirstFileW has already delivered the first entry, so the body runs before the first
  // FindNextFileW. `continue` jumps to the loop's condition and so still advances.
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry entry;
    entry.Name = AnsiFromWide(wide);
    // The name is converted back and compared, because a conversion can succeed by putting a
    // substitute for a character the code page lacks. One such name fails the whole listing.
    if (entry.Name.empty() || WideFromAnsi(entry.Name) != wide) {
      error = "a name in " + state_->Path + " cannot be written in the ANSI code page " +
              std::to_string(AnsiCodePage()) + ", so the updater could never request it";
      return false;
    }
    entry.Facts =
        FactsOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow, found.ftLastWriteTime);
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(search.Get(), &found));
  // FindNextFileW returns false at the end as well as on failure; only this code marks a complete
  // listing.
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    error = SystemError("cannot read the folder " + state_->Path);
    return false;
  }
  return true;
}

// Answers nullopt for an invalid path, a parent that cannot be opened or a missing entry, without
// saying which. The last part is not opened, and a link there is described as a link.
std::optional<EntryFacts> FolderHandle::Look(const std::string& relative) const {
  if (!ValidRelative(relative)) return std::nullopt;
  const std::size_t slash = relative.rfind('/');
  std::optional<FolderHandle> parent;
  std::string error;
  if (slash != std::string::npos) {
    parent = Folder(relative.substr(0, slash), false, error);
    if (!parent) return std::nullopt;
  }
  // `at` refers into `parent`, which therefore has to live until the call below is done.
  const State& at = parent ? *parent->state_ : *state_;
  const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW((at.Wide + L"\\" + WideFromAnsi(last)).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return FactsOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
}

// The name is not looked at: the fixed text fills the place of a target in messages.
std::string FolderHandle::LinkTarget(const std::string&) const {
  return "a reparse point (symbolic link, junction or mount point)";
}

std::optional<HeldFile> FolderHandle::OpenFile(const std::string& relative, std::string& error) const {
  if (!ValidRelative(relative)) {
    error = state_->Path + "\\" + relative + " is not a name beneath the folder";
    return std::nullopt;
  }
  const std::size_t slash = relative.rfind('/');
  std::optional<FolderHandle> parent;
  if (slash != std::string::npos) {
    parent = Folder(relative.substr(0, slash), false, error);
    if (!parent) return std::nullopt;
  }
  const State& at = parent ? *parent->state_ : *state_;
  const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
  auto state = std::make_shared<HeldFile::State>();
  BY_HANDLE_FILE_INFORMATION info{};
  // The parent folder is held during this call, and its final path is the bound that the file must
  // lie beneath.
  state->Handle = OpenChecked(at.Wide + L"\\" + WideFromAnsi(last), at.Final, GENERIC_READ, kFileShare,
                              OPEN_EXISTING, false, at.Path + "\\" + last, error, info);
  if (!state->Handle) return std::nullopt;
  if (::GetFileType(state->Handle.Get()) != FILE_TYPE_DISK) {
    error = at.Path + "\\" + last +
            " is not a regular file or folder (a pipe or device): it is not read, nothing was done";
    return std::nullopt;
  }
  state->Facts = FactsOf(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
  return HeldFile(std::move(state));
}

std::optional<HeldFile> FolderHandle::CreateNew(const std::string& name, std::string& error) const {
  if (!ValidRelative(name) || name.find('/') != std::string::npos) {
    error = state_->Path + "\\" + name + " is not a name in the folder";
    return std::nullopt;
  }
  auto state = std::make_shared<HeldFile::State>();
  BY_HANDLE_FILE_INFORMATION info{};
  // CREATE_NEW fails if the name is taken, which OpenChecked turns into its "already exists"
  // message. A share mode of 0 keeps others from opening the file to read or write until it is
  // closed.
  state->Handle = OpenChecked(state_->Wide + L"\\" + WideFromAnsi(name), state_->Final, GENERIC_WRITE, 0,
                              CREATE_NEW, false, state_->Path + "\\" + name, error, info);
  if (!state->Handle) return std::nullopt;
  return HeldFile(std::move(state));
}

bool FolderHandle::Rename(const std::string& from, const std::string& to, std::string& error) const {
  // By name, within the folder held: held without shared delete, it cannot
  // be renamed away or replaced by a link meanwhile.
  if (::MoveFileExW((state_->Wide + L"\\" + WideFromAnsi(from)).c_str(),
                    (state_->Wide + L"\\" + WideFromAnsi(to)).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  error = SystemError("cannot rename " + state_->Path + "\\" + from + " to " + to);
  return false;
}

// Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened here, so folders are refused. The
// file is only marked by the call and goes when its last handle closes, normally this one on
// return.
bool FolderHandle::Delete(const std::string& name, std::string& error) const {
  // The file itself opened (a link is opened as the link) and deleted
  // through its handle.
  ScopedFileHandle handle(::CreateFileW((state_->Wide + L"\\" + WideFromAnsi(name)).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  if (handle && ::SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &dispose, sizeof dispose))
    return true;
  error = SystemError("cannot remove " + state_->Path + "\\" + name);
  return false;
}

EntryFacts FolderHandle::Facts() const { return state_->Facts; }

const std::string& FolderHandle::Path() const { return state_->Path; }

}  // namespace vx::publish
