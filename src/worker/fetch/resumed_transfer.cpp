#include "worker/fetch/resumed_transfer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/app_paths.h"
#include "net/validators.h"
#include "sys/append_file.h"
#include "sys/run_log.h"
#include "sys/text_rules.h"
#include "worker/fetch/file_sink.h"
#include "worker/fetch/listed_bytes.h"
#include "worker/fetch/resume_record.h"

namespace vx {
namespace {

struct HeldPart {
  std::int64_t Size = 0;
  std::string Validator;
};

// A weak tag says only that two versions mean the same, not that their
// bytes are alike, so it cannot join two halves.
std::string ValidatorToKeep(const net::Validators& served) {
  const std::string& tag = served.ETag;
  if (!tag.empty() && tag.rfind("W/", 0) != 0 && net::IsSendableValidator(tag)) return tag;
  return net::IsSendableValidator(served.LastModified) ? served.LastModified : std::string();
}

bool WriteRecord(const ResumableObject& object, const std::string& validator) {
  const std::string record = paths::ResumeRecord(object.AppDir, object.Name);
  const std::string text = ResumeRecordText(object.Line, validator);
  const std::string pending = record + paths::kPartialSuffix;
  if (WriteWholeFile(pending, text) && MoveReplacing(pending, record)) return true;
  DeleteFileIfPresent(pending);
  DeleteFileIfPresent(record);
  return false;
}

std::optional<HeldPart> ReadHeldPart(const std::string& appDir, const std::string& name,
                                     const ManifestEntry& line) {
  const std::optional<std::int64_t> recordSize = FileSizeAt(paths::ResumeRecord(appDir, name));
  if (!recordSize || *recordSize > static_cast<std::int64_t>(kMaxResumeRecordBytes)) return std::nullopt;
  const std::optional<std::string> text = ReadWholeFile(paths::ResumeRecord(appDir, name));
  if (!text) return std::nullopt;
  std::optional<std::string> validator = RecordedValidator(*text, line);
  if (!validator) return std::nullopt;
  const std::optional<std::int64_t> size = FileSizeAt(paths::Partial(appDir, name));
  if (!size || *size <= 0 || *size >= line.Size) return std::nullopt;
  return HeldPart{*size, std::move(*validator)};
}

// The partial file's bytes as served: those already there are hashed
// without being written again.
using JoiningSink = ListedBytes;

// A continuation the server would not give as asked: the held bytes are
// dropped and the object is asked for whole.
bool RefusedContinuation(const net::HttpResult& reply) {
  return reply.Error == net::HttpError::Protocol || reply.Error == net::HttpError::Unsupported ||
         reply.Status == 416 || (reply.Status >= 200 && reply.Status <= 299);
}

void LogStartingOver(const std::string& name, const std::string& why) {
  if (LogEnabled(LogSeverity::Warn)) Log(LogSeverity::Warn, "fetch", name + ": kept part dropped, " + why);
}

}  // namespace

std::int64_t ResumableBytesHeld(const std::string& appDir, const std::string& name,
                                const ManifestEntry& line) {
  const std::optional<HeldPart> held = ReadHeldPart(appDir, name, line);
  return held ? held->Size : 0;
}

namespace {

// One transfer into the partial file: the rest after `held` when given (a
// part that cannot be reopened is dropped for a whole fetch), else the
// object whole into a file made empty for it.
ResumableReceive ReceiveOnce(const ResumableObject& object, net::HttpClient& http, OutputFile& file,
                             const HeldPart* held, const std::function<bool()>& openFresh) {
  const std::string partial = paths::Partial(object.AppDir, object.Name);
  const std::string record = paths::ResumeRecord(object.AppDir, object.Name);
  ResumableReceive out;
  FileSink fileSink(file);
  JoiningSink sink(fileSink);
  if (held) {
    const auto count = [&sink](const char* data, std::size_t size) { return sink.Count(data, size); };
    if (!file.OpenAtEnd(partial) || !OutputFile::ReadStart(partial, held->Size, count)) {
      out.StartOver = true;
      return out;
    }
    if (LogEnabled(LogSeverity::Info))
      Log(LogSeverity::Info, "fetch",
          object.Name + ": carrying on after " + std::to_string(held->Size) + " bytes kept");
  } else {
    DeleteFileIfPresent(record);
    if (!openFresh()) {
      out.Opened = false;
      return out;
    }
  }
  net::RangeAsk ask;
  ask.From = held ? held->Size : 0;
  ask.IfRange = held ? held->Validator : std::string();
  ask.OnStart = [&](bool restart, const net::Validators& served) {
    if (restart) {
      if (!file.Open(partial)) return false;
      sink.Restart();
    }
    if (restart || ask.From == 0) {
      const std::string validator = ValidatorToKeep(served);
      if (validator.empty() || !WriteRecord(object, validator)) DeleteFileIfPresent(record);
    }
    return true;
  };
  net::RangeReply how;
  out.Reply = http.GetRest(object.Url, sink, object.Line.Size, ask, how);
  if (out.Reply.Ok()) {
    if (SinkMatchesLine(sink, object.Line)) {
      DeleteFileIfPresent(record);
      out.Result = StageResult::Staged;
      return out;
    }
    if (held && how.Continued) {
      LogStartingOver(object.Name, "the joined file is not the listed one");
      out.StartOver = true;
      return out;
    }
    out.Result = StageResult::Altered;
    DeleteFileIfPresent(record);
    return out;
  }
  if (how.Cut) {
    out.Kept = FileExists(record);
    if (out.Kept && LogEnabled(LogSeverity::Info)) {
      Log(LogSeverity::Info, "fetch",
          object.Name + ": transfer cut, " + std::to_string(FileSizeAt(partial).value_or(0)) +
              " bytes kept for the next try");
    }
    return out;
  }
  if (held && !how.Started) {
    if (RefusedContinuation(out.Reply)) {
      LogStartingOver(object.Name, "the continuation was refused (" + out.Reply.Text + ")");
      out.StartOver = true;
      return out;
    }
    // No server answered it: what is held is as good as before.
    out.Kept = out.Reply.Error != net::HttpError::Sink;
    return out;
  }
  // The length is held to the list's size, so a body announced or sent
  // at another length is, to the user, a file that differs from the list.
  if (out.Reply.Error == net::HttpError::Protocol) out.Result = StageResult::Altered;
  DeleteFileIfPresent(record);
  return out;
}

}  // namespace

ResumableReceive ContinueKeptPart(const ResumableObject& object, net::HttpClient& http, OutputFile& file) {
  const std::optional<HeldPart> held = ReadHeldPart(object.AppDir, object.Name, object.Line);
  if (!held) {
    ResumableReceive none;
    none.StartOver = true;
    return none;
  }
  return ReceiveOnce(object, http, file, &*held, nullptr);
}

ResumableReceive ReceiveWholeObject(const ResumableObject& object, net::HttpClient& http, OutputFile& file,
                                    const std::function<bool()>& openFresh) {
  return ReceiveOnce(object, http, file, nullptr, openFresh);
}

ResumableReceive ReceiveResumable(const ResumableObject& object, net::HttpClient& http, OutputFile& file,
                                  const std::function<bool()>& openFresh) {
  ResumableReceive kept = ContinueKeptPart(object, http, file);
  if (!kept.StartOver) return kept;
  return ReceiveWholeObject(object, http, file, openFresh);
}

void DropPartsNotToFetch(const std::string& appDir, const std::vector<UpdateEntry>& toFetch) {
  const std::string tail = std::string(paths::kPartialSuffix) + paths::kResumeSuffix;
  for (const std::string& file : FileNamesIn(paths::ReceivingFolder(appDir))) {
    if (file.size() <= tail.size() || !EndsWithIgnoringCase(file, tail)) continue;
    const std::string name = file.substr(0, file.size() - tail.size());
    const bool fetched = std::any_of(toFetch.begin(), toFetch.end(), [&](const UpdateEntry& entry) {
      return SameNameIgnoringCase(entry.Name, name);
    });
    if (fetched) continue;
    // The part first: a record without its part holds nothing.
    DeleteFileIfPresent(paths::Partial(appDir, name));
    DeleteFileIfPresent(paths::ResumeRecord(appDir, name));
    if (LogEnabled(LogSeverity::Info))
      Log(LogSeverity::Info, "fetch", name + ": kept part dropped, this run does not fetch it");
  }
}

}  // namespace vx
