#include "worker/staging.h"

#include <cstdint>
#include <optional>

#include "core/app_paths.h"
#include "net/text_mode_sink.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/file_sink.h"
#include "worker/pass_log.h"
#include "worker/transfer_mode.h"

namespace vx {
namespace {

// Receives the whole body into `path`; false on any request or file failure.
// The size the check reported must be the size that arrives.
bool ReceiveInto(const std::string& path, const std::string& url, bool textMode, net::HttpClient& http,
                 std::optional<std::int64_t> expectedSize) {
  OutputFile file;
  if (!file.Open(path)) {
    LogPartialNotOpened(path);
    return false;
  }
  FileSink fileSink(file);
  if (!textMode) {
    const bool received = http.Get(url, fileSink, expectedSize).Ok();
    return file.Close() && received;
  }
  net::TextModeSink textSink(fileSink);
  const bool received = http.Get(url, textSink, expectedSize).Ok() && textSink.Finish();
  return file.Close() && received;
}

// A rename never replaces a file, so an earlier staged copy goes first; the
// rename is tried before that lookup as most names are new in the folder.
bool PutInPlace(const std::string& partial, const std::string& staged) {
  if (RenameFile(partial, staged)) return true;
  return FileExists(staged) && DeleteFileAt(staged) && RenameFile(partial, staged);
}

}  // namespace

void StampStagedFile(const std::string& path, FileTime remoteUtc) {
  const int year = UtcToLocal(remoteUtc).Year;
  if (year < 1980 || year > 2107) return;
  SetLastWriteTime(path, CutToMinute(remoteUtc));
}

bool FetchToStaging(const RunState& state, net::HttpClient& http, const UpdateEntry& entry) {
  const std::string staged = paths::Staged(state.AppDir, entry.Name);
  const std::string partial = paths::Partial(state.AppDir, entry.Name);
  const bool textMode = IsTextTransfer(entry.Name, state.TextFileExt);
  const std::optional<std::int64_t> expectedSize =
      entry.RemoteSizeKnown ? std::optional<std::int64_t>(entry.RemoteSize) : std::nullopt;
  const bool received =
      ReceiveInto(partial, net::MakeFileUrl(state.BaseURL, entry.Name), textMode, http, expectedSize);
  const bool placed = received && PutInPlace(partial, staged);
  if (!placed) {
    LogNotStaged(entry.Name, received);
    DeleteFileAt(partial);
    return false;
  }
  StampStagedFile(staged, entry.RemoteDate);
  return true;
}

}  // namespace vx
