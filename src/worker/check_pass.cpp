#include "worker/check_pass.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/name_rules.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "sys/text_rules.h"
#include "worker/desk_report_line.h"
#include "worker/freshness.h"
#include "worker/manifest_check.h"
#include "worker/pass_log.h"
#include "worker/patch_choice.h"
#include "worker/resumed_transfer.h"
#include "worker/server_failover.h"
#include "worker/transfer_mode.h"

namespace vx {
namespace {

enum class Answer { Given, HostNotFound, ServerDead, Refused };

// A server that refuses connections or lets a request run out of time will
// not answer the next name either: asking again would cost a time-out per
// file. An error status is an answer, and checking goes on.
bool ServerIsDead(net::HttpError error) {
  return error == net::HttpError::Connect || error == net::HttpError::Timeout;
}

// A missing file, a refused name (no request may carry it) and a name not
// asked after a dead server all show as the server's "no such file".
void MarkMissing(CheckedFile& file) {
  file.Outcome = CheckOutcome::MissingOnServer;
  file.RemoteDate = NowUtc();
  file.RemoteSize = 0;
  file.RemoteSizeKnown = false;
}

// A name that is never asked about: the "no such file" row, and the log
// says why.
void MarkNotAsked(CheckedFile& file, NotAskedBecause why) {
  MarkMissing(file);
  LogNotAsked(file.Name, why);
}

void MarkRefusedName(const RunSettings& settings, CheckedFile& file) {
  MarkMissing(file);
  LogNotAsked(file.Name, NotAskedBecause::NameRefused,
              WhyNameIsRefused(file.Name, {settings.AppDir, settings.OwnName}));
}

// What the server says about one target.
Answer TakeReply(const net::HttpResult& reply, CheckedFile& file, net::HttpError& failure) {
  failure = reply.Error;
  if (reply.Error == net::HttpError::HostNotFound) return Answer::HostNotFound;
  if (!reply.Ok()) {
    MarkMissing(file);
    if (net::RefusesEveryRequest(reply.Error)) return Answer::Refused;
    return ServerIsDead(reply.Error) ? Answer::ServerDead : Answer::Given;
  }
  file.Outcome = CheckOutcome::Newer;
  file.RemoteDate = reply.LastModified;
  file.RemoteSize = reply.ContentLength;
  // A name with a folder part is checked under its whole name but fetched by
  // its file-name part alone: another file, whose size this reply does not give.
  file.RemoteSizeKnown = reply.LengthKnown && FileNamePart(file.Name) == file.Name;
  return Answer::Given;
}

bool IsRefused(const RunSettings& settings, std::size_t position) {
  return std::binary_search(settings.RefusedNames.begin(), settings.RefusedNames.end(), position);
}

// The positions of the names that may be asked, in list order.
std::vector<std::size_t> AskedPositions(const RunSettings& settings) {
  std::vector<std::size_t> asked;
  asked.reserve(settings.FileNames.size());
  for (std::size_t position = 0; position < settings.FileNames.size(); ++position) {
    if (!IsRefused(settings, position)) asked.push_back(position);
  }
  return asked;
}

// The local copy's last-write time; none when there is no file. One lookup
// answers both.
std::optional<FileTime> LocalLastWrite(const RunSettings& settings, const CheckedFile& file) {
  const std::optional<PathFacts> local = LookUpPath(settings.AppDir + file.Name);
  if (!local || local->Folder) return std::nullopt;
  return local->LastWrite;
}

// A file the server has is current when the local copy is as new, to the
// minute. Logs the decision with both times.
void DecideAgainstLocalCopy(const RunSettings& settings, CheckedFile& file) {
  if (file.Outcome != CheckOutcome::Newer) {
    LogCheckDecision(file, std::nullopt);
    return;
  }
  const std::optional<FileTime> local = LocalLastWrite(settings, file);
  if (local && LocalCopyIsCurrent(file.RemoteDate, *local)) file.Outcome = CheckOutcome::Current;
  LogCheckDecision(file, local);
}

// With a format-2 list: a local copy that is not what the line describes is
// fetched, whether the list is newer or older. The fetched bytes are
// converted when their file-name part is a text file, so only then the
// size does not count.
void DecideAgainstListLine(const RunSettings& settings, CheckedFile& file) {
  const std::optional<PathFacts> facts = LookUpPath(settings.AppDir + file.Name);
  std::optional<LocalCopy> local;
  if (facts && !facts->Folder) local = LocalCopy{facts->LastWrite, facts->Size};
  const bool sizeCounts = !IsTextTransfer(FileNamePart(file.Name), settings.TextFileExt);
  if (local && LocalCopyMatchesLine(file.RemoteDate, file.RemoteSize, *local, sizeCounts))
    file.Outcome = CheckOutcome::Current;
  LogListDecision(file, local, sizeCounts);
}

// The row of one listed name from the accepted list: what the HEAD reply
// would have given, with the list's size and time.
void TakeFromManifest(const RunSettings& settings, RunResults& results, CheckedFile& file) {
  const ManifestEntry* line = results.AcceptedManifest->Find(ManifestRequestPath(file.Name));
  if (line == nullptr) {
    MarkNotAsked(file, NotAskedBecause::NotInList);
    return;
  }
  file.Outcome = CheckOutcome::Newer;
  file.RemoteDate = line->LastWrite;
  file.RemoteSize = line->Size;
  file.RemoteSizeKnown = true;
  const bool format2 = results.AcceptedManifest->Format == kSignedManifestVersion;
  if (format2) {
    DecideAgainstListLine(settings, file);
  } else {
    DecideAgainstLocalCopy(settings, file);
  }
  if (file.Outcome != CheckOutcome::Newer) return;
  // A cut transfer carries on, patch or not: only its rest is to come, and
  // the local copy is not hashed for a patch that will not be tried.
  if (!IsTextTransfer(file.Name, settings.TextFileExt)) {
    if (const std::int64_t held = ResumableBytesHeld(settings.AppDir, file.Name, *line); held > 0) {
      file.TransferSize = line->Size - held;
      return;
    }
  }
  if (!format2) return;
  std::optional<Sha256Digest> digest;
  file.TransferSize = PatchTransferSize(settings, *line, file.Name, &digest);
  if (digest) results.LocalCopyDigests[FileNamePart(file.Name)] = *digest;
}

// With mirrors, the run asks the first server that answers a HEAD of the
// first name; "no such file" is an answer. Every other name is asked there
// alone, whatever it says. The chosen server's reply is the first name's
// answer, so that name is not asked again; none when no server answered.
std::optional<net::HttpResult> ChooseAnsweringServer(const RunSettings& settings, RunResults& results,
                                                     net::HttpClient& http, const std::string& first) {
  if (settings.Mirrors.empty()) return std::nullopt;
  std::optional<net::HttpResult> answer;
  const bool answered = TryServers(settings, results, http, first, [&](const std::string& base) {
    net::HttpResult reply = http.Head(net::MakeFileUrl(base, first));
    const ServerAttempt attempt = AttemptOf(reply, false);
    answer = std::move(reply);
    return attempt;
  });
  if (!answered) return std::nullopt;
  return answer;
}

// The file's entry, when it gets one, joins the run's work before the host
// hears of the file.
void Report(RunResults& results, WorkerHost& host, const CheckedFile& file) {
  if (std::optional<UpdateEntry> entry = EntryFor(file)) results.Entries.push_back(std::move(*entry));
  host.FileChecked(file);
}

// The check from the signed list (one request, two in format 1), then every row
// from the list. A refused list makes every row "no such file" and is named
// to the user once, after the rows.
bool CheckFromManifest(const RunSettings& settings, RunResults& results, CancelRequest& cancel,
                       WorkerHost& host, net::HttpClient& http) {
  const PushBackWait wait{cancel, host};
  const ManifestOutcome outcome = FetchManifest(settings, results, http, &wait);
  if (outcome.Result == ManifestOutcome::Kind::HostNotFound) {
    host.ServerUnreachable();
    cancel.Request();
    return false;
  }
  const bool accepted = outcome.Result == ManifestOutcome::Kind::Accepted;
  int newer = 0;
  for (std::size_t position = 0; position < settings.FileNames.size(); ++position) {
    if (cancel.Requested()) break;
    CheckedFile file;
    file.Name = settings.FileNames[position];
    if (IsRefused(settings, position)) {
      MarkRefusedName(settings, file);
    } else if (!accepted) {
      MarkNotAsked(file, NotAskedBecause::ListRefused);
    } else {
      TakeFromManifest(settings, results, file);
    }
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    Report(results, host, file);
  }
  if (outcome.Result == ManifestOutcome::Kind::ConnectionRefused) host.ConnectionRefusedFor(outcome.Cause);
  // A push-back's wait the user cancelled leaves the list unfetched: that is
  // the user's choice, not a fault to name.
  if (outcome.Result == ManifestOutcome::Kind::Refused && !cancel.Requested())
    host.ManifestRefused(outcome.Problem);
  return newer > 0;
}

}  // namespace

bool CheckFiles(const RunSettings& settings, RunResults& results, CancelRequest& cancel, WorkerHost& host,
                net::HttpClient& http) {
  if (settings.ManifestMode) return CheckFromManifest(settings, results, cancel, host, http);
  int newer = 0;
  bool serverDead = false;
  // The names are asked ahead of the rows, which still come in list order.
  const std::vector<std::size_t> asked = AskedPositions(settings);
  // Without a list, the run's first request tells the server's log what
  // this desk holds.
  if (!asked.empty()) http.SetNextRequestHeader(DeskReportLine(settings));
  std::optional<net::HttpResult> firstAnswer;
  if (!asked.empty())
    firstAnswer = ChooseAnsweringServer(settings, results, http, settings.FileNames[asked.front()]);
  const std::size_t alreadyAsked = firstAnswer ? 1 : 0;
  net::HeadSeries heads(http, asked.size() - alreadyAsked, [&](std::size_t i) {
    return net::MakeFileUrl(ChosenBase(settings, results), settings.FileNames[asked[i + alreadyAsked]]);
  });
  const auto nextReply = [&] {
    if (!firstAnswer) return heads.Next();
    net::HttpResult reply = std::move(*firstAnswer);
    firstAnswer.reset();
    return reply;
  };
  for (std::size_t position = 0; position < settings.FileNames.size(); ++position) {
    if (cancel.Requested()) break;
    CheckedFile file;
    file.Name = settings.FileNames[position];
    // A refused name is never sent; after a dead server no name is asked.
    const bool refused = IsRefused(settings, position);
    if (refused || serverDead) {
      if (refused) {
        MarkRefusedName(settings, file);
      } else {
        MarkNotAsked(file, NotAskedBecause::ServerStoppedAnswering);
      }
      Report(results, host, file);
      continue;
    }
    net::HttpError failure = net::HttpError::None;
    const Answer answer = TakeReply(nextReply(), file, failure);
    if (answer == Answer::HostNotFound) {
      LogServerUnreachable(file.Name);
      host.ServerUnreachable();
      cancel.Request();
      continue;
    }
    if (answer == Answer::Refused) host.ConnectionRefusedFor(failure);
    serverDead = answer == Answer::ServerDead || answer == Answer::Refused;
    DecideAgainstLocalCopy(settings, file);
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    Report(results, host, file);
  }
  return newer > 0;
}

}  // namespace vx
