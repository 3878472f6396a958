#include "worker/staging.h"

#include <cstdint>
#include <optional>

#include "core/app_paths.h"
#include "net/text_mode_sink.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/file_sink.h"
#include "worker/manifest_check.h"
#include "worker/pass_log.h"
#include "worker/transfer_mode.h"

namespace vx {
namespace {

// Receives the whole body into `path`. The size the check reported must be
// the size that arrives; with a list line, the bytes as served (before any
// line-end conversion) must also have its size and SHA-256.
StageResult ReceiveInto(const std::string& path, const std::string& url, bool textMode, net::HttpClient& http,
                        std::optional<std::int64_t> expectedSize, const ManifestEntry* line) {
  OutputFile file;
  if (!file.Open(path)) {
    LogPartialNotOpened(path);
    return StageResult::Failed;
  }
  FileSink fileSink(file);
  net::TextModeSink textSink(fileSink);
  net::BodySink& target = textMode ? static_cast<net::BodySink&>(textSink) : fileSink;
  VerifyingSink verifying(target);
  const net::HttpResult reply =
      http.Get(url, line ? static_cast<net::BodySink&>(verifying) : target, expectedSize);
  const bool received = reply.Ok() && (!textMode || textSink.Finish());
  const bool closed = file.Close();
  if (line != nullptr) {
    // The length is held to the list's size, so a body announced or sent
    // at another length fails as a protocol fault: to the user, a file that
    // differs from the list, like one whose digest does not match.
    if (reply.Error == net::HttpError::Protocol) return StageResult::Altered;
    if (reply.Ok() && !verifying.Matches(*line)) return StageResult::Altered;
  }
  return received && closed ? StageResult::Staged : StageResult::Failed;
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

StageResult StageEntry(const RunState& state, net::HttpClient& http, const UpdateEntry& entry) {
  const std::string staged = paths::Staged(state.AppDir, entry.Name);
  const std::string partial = paths::Partial(state.AppDir, entry.Name);
  const bool textMode = IsTextTransfer(entry.Name, state.TextFileExt);
  std::optional<std::int64_t> expectedSize =
      entry.RemoteSizeKnown ? std::optional<std::int64_t>(entry.RemoteSize) : std::nullopt;
  // The GET asks for the file-name part, so that is the line its bytes must
  // match, even when the row came from a listed name with a folder part. A
  // fetched file the list does not name is not trusted.
  const ManifestEntry* line = nullptr;
  if (state.ManifestMode) {
    line = ManifestLineFor(state, entry.Name);
    if (line == nullptr) return StageResult::Altered;
    expectedSize = line->Size;
  }
  StageResult result =
      ReceiveInto(partial, net::MakeFileUrl(state.BaseURL, entry.Name), textMode, http, expectedSize, line);
  const bool received = result == StageResult::Staged;
  if (received && !PutInPlace(partial, staged)) result = StageResult::Failed;
  if (result != StageResult::Staged) {
    if (result == StageResult::Altered) {
      LogNotMatchingManifest(entry.Name);
    } else {
      LogNotStaged(entry.Name, received);
    }
    DeleteFileAt(partial);
    return result;
  }
  StampStagedFile(staged, entry.RemoteDate);
  return StageResult::Staged;
}

bool FetchToStaging(const RunState& state, net::HttpClient& http, const UpdateEntry& entry) {
  return StageEntry(state, http, entry) == StageResult::Staged;
}

}  // namespace vx
