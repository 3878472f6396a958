#include "worker/source/head_check_source.h"

#include <algorithm>
#include <utility>

#include "net/url.h"
#include "sys/text_rules.h"
#include "worker/desk_report_line.h"
#include "worker/fetch/server_failover.h"
#include "worker/pass_log.h"
#include "worker/source/check_rows.h"

namespace vx {
namespace {

enum class Answer { Given, HostNotFound, ServerDead, Refused };

// A server that refuses connections or lets a request run out of time will
// not answer the next name either: asking again would cost a time-out per
// file. An error status is an answer, and checking goes on.
bool ServerIsDead(net::HttpError error) {
  return error == net::HttpError::Connect || error == net::HttpError::Timeout;
}

// What the server says about one target.
Answer TakeReply(const net::HttpResult& reply, CheckedFile& file) {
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

// The positions of the names that may be asked, in list order.
std::vector<std::size_t> AskedPositions(const RunSettings& settings) {
  std::vector<std::size_t> asked;
  asked.reserve(settings.FileNames.size());
  for (std::size_t position = 0; position < settings.FileNames.size(); ++position) {
    if (!std::binary_search(settings.RefusedNames.begin(), settings.RefusedNames.end(), position))
      asked.push_back(position);
  }
  return asked;
}

// One HEAD at one server: its reply, and whether it stands.
struct HeadAnswer {
  ServerAttempt AtServer;
  std::optional<net::HttpResult> Reply;
};

// With mirrors, the run asks the first server that answers a HEAD of the
// first name; "no such file" is an answer. Every other name is asked there
// alone, whatever it says. The chosen server's reply is the first name's
// answer, so that name is not asked again; none when no server answered.
std::optional<net::HttpResult> ChooseAnsweringServer(const RunSettings& settings, WorkerState& state,
                                                     net::HttpClient& http, const std::string& first) {
  if (settings.Mirrors.empty()) return std::nullopt;
  const auto ask = [&](const std::string& base) {
    net::HttpResult reply = http.Head(net::MakeFileUrl(base, first));
    const ServerAttempt attempt = AttemptOf(reply, false);
    return HeadAnswer{attempt, std::move(reply)};
  };
  HeadAnswer answer = TryServersFor<HeadAnswer>(settings, state, http, first, ask, nullptr);
  if (answer.AtServer.MoveOn) return std::nullopt;
  return std::move(answer.Reply);
}

}  // namespace

bool HeadCheckSource::Open(CancelRequest&, WorkerHost&) {
  // The names are asked ahead of the rows, which still come in list order.
  asked_ = AskedPositions(settings_);
  // Without a list, the run's first request tells the server's log what
  // this desk holds.
  if (!asked_.empty()) http_.SetNextRequestHeader(DeskReportLine(settings_));
  if (!asked_.empty())
    firstAnswer_ = ChooseAnsweringServer(settings_, state_, http_, settings_.FileNames[asked_.front()]);
  const std::size_t alreadyAsked = firstAnswer_ ? 1 : 0;
  heads_.emplace(http_, asked_.size() - alreadyAsked, [this, alreadyAsked](std::size_t i) {
    return net::MakeFileUrl(ChosenBase(settings_, state_), settings_.FileNames[asked_[i + alreadyAsked]]);
  });
  return true;
}

net::HttpResult HeadCheckSource::NextReply() {
  if (!firstAnswer_) return heads_->Next();
  net::HttpResult reply = std::move(*firstAnswer_);
  firstAnswer_.reset();
  return reply;
}

bool HeadCheckSource::CheckName(CheckedFile& file, CancelRequest& cancel, WorkerHost& host) {
  // After a dead server no name is asked.
  if (serverDead_) {
    MarkNotAsked(file, NotAskedBecause::ServerStoppedAnswering);
    return true;
  }
  const net::HttpResult reply = NextReply();
  // The user's cancel says nothing about the file: the check stops here.
  if (reply.Error == net::HttpError::Cancelled) return false;
  const Answer answer = TakeReply(reply, file);
  if (answer == Answer::HostNotFound) {
    LogServerUnreachable(file.Name);
    host.ServerUnreachable();
    cancel.Request();
    return false;
  }
  if (answer == Answer::Refused) host.ConnectionRefusedFor(reply.Error);
  serverDead_ = answer == Answer::ServerDead || answer == Answer::Refused;
  DecideAgainstLocalCopy(settings_, file);
  return true;
}

std::optional<FetchPlan> HeadCheckSource::PlanFetch(const UpdateEntry& entry) const {
  FetchPlan plan;
  plan.Name = entry.Name;
  if (entry.RemoteSizeKnown) plan.ExpectedSize = entry.RemoteSize;
  return plan;
}

}  // namespace vx
