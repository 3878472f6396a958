#include "worker/staging.h"

#include <cstdint>
#include <optional>
#include <tuple>

#include "core/app_paths.h"
#include "net/text_mode_sink.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/last_error.h"
#include "sys/local_time.h"
#include "worker/file_sink.h"
#include "worker/manifest_check.h"
#include "worker/pass_log.h"
#include "worker/patched_fetch.h"
#include "worker/resumed_transfer.h"
#include "worker/server_failover.h"
#include "worker/transfer_mode.h"

namespace vx {
namespace {

// Receives the whole body into `file`, left open for the finisher. The size
// the check reported must be the size that arrives; with a list line, the
// bytes as served (before any line-end conversion) must also have its size
// and SHA-256.
StageResult ReceiveInto(OutputFile& file, const std::string& url, bool textMode, net::HttpClient& http,
                        std::optional<std::int64_t> expectedSize, const ManifestEntry* line,
                        net::HttpResult& reply) {
  FileSink fileSink(file);
  net::TextModeSink textSink(fileSink);
  net::BodySink& target = textMode ? static_cast<net::BodySink&>(textSink) : fileSink;
  VerifyingSink verifying(target);
  reply = http.Get(url, line ? static_cast<net::BodySink&>(verifying) : target, expectedSize);
  const bool received = reply.Ok() && (!textMode || textSink.Finish());
  if (line != nullptr) {
    // The length is held to the list's size, so a body announced or sent
    // at another length fails as a protocol fault: to the user, a file that
    // differs from the list, like one whose digest does not match.
    if (reply.Error == net::HttpError::Protocol) return StageResult::Altered;
    if (reply.Ok() && !verifying.Matches(*line)) return StageResult::Altered;
  }
  return received ? StageResult::Staged : StageResult::Failed;
}

// The receiving folder is made when the first transfer finds it missing,
// not checked for before each one. Only inside the staging folder made at
// the start of the run: a run whose folders are gone makes none of them.
bool OpenInNewReceivingFolder(const std::string& appDir, const std::string& partial, OutputFile& file) {
  const std::string folder = paths::ReceivingFolder(appDir);
  {
    // These lookups must not hide why the open failed, for the run log.
    const LastErrorKeeper openError;
    if (!FolderExists(paths::StagingFolder(appDir)) || FolderExists(folder)) return false;
  }
  return CreateFolders(folder) && file.Open(partial);
}

}  // namespace

std::optional<FileTime> StagedStamp(FileTime remoteUtc) {
  const int year = UtcToLocal(remoteUtc).Year;
  if (year < 1980 || year > 2107) return std::nullopt;
  return CutToMinute(remoteUtc);
}

StageResult StageEntry(const RunSettings& settings, RunResults& results, net::HttpClient& http,
                       const UpdateEntry& entry, StagedFileFinisher& finisher, const PushBackWait* wait) {
  const std::string partial = paths::Partial(settings.AppDir, entry.Name);
  const bool textMode = IsTextTransfer(entry.Name, settings.TextFileExt);
  std::optional<std::int64_t> expectedSize =
      entry.RemoteSizeKnown ? std::optional<std::int64_t>(entry.RemoteSize) : std::nullopt;
  // The GET asks for the file-name part, so that is the line its bytes must
  // match, even when the row came from a listed name with a folder part. A
  // fetched file the list does not name is not trusted.
  const ManifestEntry* line = nullptr;
  if (settings.ManifestMode) {
    line = ManifestLineFor(results, entry.Name);
    if (line == nullptr) {
      LogNotMatchingManifest(entry.Name);
      return StageResult::Altered;
    }
    expectedSize = line->Size;
  }
  finisher.WaitUntilFinished(partial);
  OutputFile file;
  bool opened = true;
  StageResult result = StageResult::Failed;
  const auto openFresh = [&] {
    return file.Open(partial) || OpenInNewReceivingFolder(settings.AppDir, partial, file);
  };
  // A signed object as served carries on from what a cut transfer left.
  const bool resumable = line != nullptr && !textMode;
  bool kept = false;
  // One try at one server, into a partial file made empty for it.
  const auto receiveFrom = [&](const std::string& base) {
    if (resumable) {
      const std::string url = FetchUrlFor(base, results, entry.Name, *line);
      const ResumableReceive got =
          ReceiveResumable({settings.AppDir, entry.Name, *line, url}, http, file, openFresh);
      std::tie(opened, result, kept) = std::tie(got.Opened, got.Result, got.Kept);
      if (!opened || result == StageResult::Staged) return ServerAttempt{};
      if (result == StageResult::Altered) return ServerAttempt{true, "its bytes differ from the signed list"};
      if (kept && got.Reply.Error == net::HttpError::Protocol)
        return ServerAttempt{true, "the transfer was cut"};
      return AttemptOf(got.Reply, true);
    }
    if (!openFresh()) {
      opened = false;
      return ServerAttempt{};
    }
    const std::string url =
        line ? FetchUrlFor(base, results, entry.Name, *line) : net::MakeFileUrl(base, entry.Name);
    net::HttpResult reply;
    result = ReceiveInto(file, url, textMode, http, expectedSize, line, reply);
    // Every server holds the same signed objects: one that serves another
    // is passed over like one that cannot serve it at all.
    if (line == nullptr || result == StageResult::Staged) return ServerAttempt{};
    if (result == StageResult::Altered) return ServerAttempt{true, "its bytes differ from the signed list"};
    return AttemptOf(reply, true);
  };
  // A patch for the desk's own copy is tried once, at the server that has
  // answered so far; whatever goes wrong with it, the full object follows
  // with the usual fail-over.
  PatchedFetch patched = PatchedFetch::NotTried;
  if (line != nullptr && !(resumable && ResumableBytesHeld(settings.AppDir, entry.Name, *line) > 0)) {
    if (file.Open(partial) || OpenInNewReceivingFolder(settings.AppDir, partial, file)) {
      const std::string base = ChosenBase(settings, results);
      const auto hashed = results.LocalCopyDigests.find(entry.Name);
      const Sha256Digest* digest = hashed == results.LocalCopyDigests.end() ? nullptr : &hashed->second;
      patched = FetchByPatch({settings, entry.Name, *line, textMode, kPatchBaseCap, base, digest}, http, file,
                             partial);
    }
  }
  if (patched == PatchedFetch::Applied) {
    result = StageResult::Staged;
  } else if (patched == PatchedFetch::FileFailed) {
    result = StageResult::Failed;
  } else if (settings.ManifestMode) {
    // Only a signed list's objects move between servers; a file asked for
    // by name comes from the server the check asked.
    TryServers(settings, results, http, entry.Name, receiveFrom, wait);
  } else {
    receiveFrom(ChosenBase(settings, results));
  }
  if (!opened) {
    LogPartialNotOpened(partial);
    LogNotStaged(entry.Name, false);
    return StageResult::Failed;
  }
  if (result != StageResult::Staged) {
    if (result == StageResult::Altered) {
      LogNotMatchingManifest(entry.Name);
    } else {
      LogNotStaged(entry.Name, false);
    }
    file.Close();
    if (!kept) DeleteFileAt(partial);
    return result;
  }
  finisher.HandOver(ReceivedFile{std::move(file), partial, paths::Staged(settings.AppDir, entry.Name),
                                 entry.Name, StagedStamp(entry.RemoteDate)});
  return StageResult::Staged;
}

bool FetchToStaging(const RunSettings& settings, RunResults& results, net::HttpClient& http,
                    const UpdateEntry& entry) {
  StagedFileFinisher finisher;
  return StageEntry(settings, results, http, entry, finisher) == StageResult::Staged && finisher.Wait();
}

}  // namespace vx
