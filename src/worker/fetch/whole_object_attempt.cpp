#include "worker/fetch/whole_object_attempt.h"

#include <cstdint>
#include <optional>

#include "net/text_mode_sink.h"
#include "worker/fetch/file_sink.h"
#include "worker/fetch/listed_bytes.h"

namespace vx {
namespace {

struct Received {
  StageResult Result = StageResult::Failed;
  net::HttpResult Reply;
};

// Receives the whole body into `file`, left open for the finisher.
Received ReceiveInto(OutputFile& file, const std::string& url, bool textMode, net::HttpClient& http,
                     std::optional<std::int64_t> expectedSize, const ManifestEntry* line) {
  FileSink fileSink(file);
  net::TextModeSink textSink(fileSink);
  net::BodySink& target = textMode ? static_cast<net::BodySink&>(textSink) : fileSink;
  ListedBytes listed(target);
  Received got;
  got.Reply = http.Get(url, line ? static_cast<net::BodySink&>(listed) : target, expectedSize);
  const bool received = got.Reply.Ok() && (!textMode || textSink.Finish());
  if (line != nullptr) {
    // The length is held to the list's size, so a body announced or sent
    // at another length fails as a protocol fault: to the user, a file that
    // differs from the list, like one whose digest does not match.
    if (got.Reply.Error == net::HttpError::Protocol || (got.Reply.Ok() && !SinkMatchesLine(listed, *line))) {
      got.Result = StageResult::Altered;
      return got;
    }
  }
  got.Result = received ? StageResult::Staged : StageResult::Failed;
  return got;
}

}  // namespace

AttemptOutcome WholeObjectAttempt::Try(FetchJob& job, const std::string& base) {
  const std::string url = job.Plan.UrlAt(base);
  if (job.Resumable())
    return OutcomeOf(
        ReceiveWholeObject(job.Object(url), job.Http, job.File, [&job] { return job.OpenFresh(); }));
  if (!job.OpenFresh()) return AttemptOutcome{AttemptEnd::NotOpened, false, {}};
  const Received got =
      ReceiveInto(job.File, url, job.TextMode, job.Http, job.Plan.ExpectedSize, job.Plan.Line);
  // A file taken as the server has it comes from the server the check asked.
  return EndedAs(got.Result, job.Plan.AnyServer ? AttemptOf(got.Reply, true) : ServerAttempt{});
}

}  // namespace vx
