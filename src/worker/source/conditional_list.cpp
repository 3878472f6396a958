#include "worker/source/conditional_list.h"

#include <utility>

#include "net/memory_sink.h"
#include "net/url.h"
#include "trust/kept_list.h"
#include "trust/manifest.h"
#include "worker/desk_report_line.h"
#include "worker/pass_log.h"
#include "worker/source/list_time_limit.h"

namespace vx {
namespace {

struct ListReply {
  net::HttpResult Result;
  std::string Body;
  net::Validators Current;
  bool Unchanged() const { return Result.Ok() && Result.Status == 304; }
};

ListReply Ask(const RunSettings& settings, const std::string& base, net::HttpClient& http,
              const net::Validators& known) {
  // The list in memory, refused past the largest a list may be.
  net::MemorySink sink(kMaxManifestBytes);
  ListReply reply;
  const ListTimeLimit limit(http, settings.ListTimeout);
  // Every list request tells the server's log what this desk holds.
  http.SetNextRequestHeader(DeskReportLine(settings));
  reply.Result = http.GetIfChanged(net::MakeFileUrl(base, settings.ManifestName), sink, known, reply.Current);
  reply.Body = sink.Take();
  return reply;
}

// Judges a reply that carried a list (or failed), and keeps what it accepts.
void JudgeAndKeep(const RunSettings& settings, ListReply reply, const ListJudge& judge) {
  ListBytes bytes;
  if (reply.Result.Ok()) {
    bytes.Text = std::move(reply.Body);
  } else {
    bytes.Error = reply.Result.Error;
    bytes.Reply = reply.Result;
  }
  if (!judge(bytes)) return;
  // A list the server names no version of, or a format-1 list with its
  // second file, is asked for whole every time.
  if (ManifestFormatOf(*bytes.Text) == kSignedManifestVersion && reply.Current.Any()) {
    WriteKeptList(settings.AppDir, {std::move(*bytes.Text), reply.Current});
  } else {
    ForgetKeptList(settings.AppDir);
  }
}

}  // namespace

void RequestListKeepingIt(const RunSettings& settings, net::HttpClient& http, const ListJudge& judge) {
  RequestListKeepingIt(settings, settings.BaseURL, http, judge);
}

void RequestListKeepingIt(const RunSettings& settings, const std::string& base, net::HttpClient& http,
                          const ListJudge& judge) {
  std::optional<KeptList> kept = ReadKeptList(settings.AppDir);
  if (!kept) {
    JudgeAndKeep(settings, Ask(settings, base, http, {}), judge);
    return;
  }
  ListReply reply = Ask(settings, base, http, kept->Validators);
  if (!reply.Unchanged()) {
    JudgeAndKeep(settings, std::move(reply), judge);
    return;
  }
  LogListUnchanged(settings.ManifestName);
  ListBytes bytes;
  bytes.Text = std::move(kept->Bytes);
  bytes.Kept = true;
  if (judge(bytes)) return;
  // A kept list fails its checks for good (expiry, a later sequence, a new
  // key): ask once for the list the server has now.
  ForgetKeptList(settings.AppDir);
  JudgeAndKeep(settings, Ask(settings, base, http, {}), judge);
}

}  // namespace vx
