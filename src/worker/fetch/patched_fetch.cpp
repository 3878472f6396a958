/*
 * Tries to rebuild a listed file from a patch and tells the caller whether the full object still
 * has to be fetched. A patch is chosen first, without the client or the partial file; it is then
 * received into a part file of its own, and only a checked one is decoded into the partial file. A
 * failure before decoding therefore leaves the partial file as it was, while a later one has to
 * empty it again.
 */
#include "worker/fetch/patched_fetch.h"

#include <memory>

#include "core/app_paths.h"
#include "sys/run_log.h"
#include "trust/server_layout.h"
#include "worker/fetch/file_sink.h"
#include "worker/fetch/listed_bytes.h"
#include "worker/fetch/patch_choice.h"
#include "worker/fetch/patch_part.h"

namespace vx {
namespace {

void LogPatchNotUsed(const std::string& name, const std::string& why) {
  Log(LogSeverity::Warn, "fetch", name + ": patch not used (" + why + "), fetching the full object");
}

// The reply's text is used for NotFetched alone: NotStored can be returned before any request was
// made, and a mismatch is found in the bytes received, not in the reply.
std::string Describe(PatchReceipt receipt, const net::HttpResult& reply) {
  switch (receipt) {
    case PatchReceipt::NotStored:
      return "the patch could not be stored in Update";
    case PatchReceipt::NotFetched:
      return "the patch could not be fetched: " + reply.Text;
    case PatchReceipt::SizeMismatch:
      return "patch damaged: size mismatch";
    case PatchReceipt::HashMismatch:
      return "patch damaged: hash mismatch";
    case PatchReceipt::Checked:
      break;
  }
  return "unknown";
}

// The checked patch decoded from its part file into `file`: empty when it
// rebuilt the line's bytes, else why not.
std::string DecodeChecked(const PatchPart& part, const PatchChoice& choice,
                          const PatchedFetchRequest& request, OutputFile& file) {
  // The decoder writes into `result`, which hashes each piece on its way to the file, so the
  // rebuilt bytes are checked without reading the file back.
  FileSink fileSink(file);
  ListedBytes result(fileSink);
  const PatchDecoderFactory& make = request.Decoder ? request.Decoder : PatchDecoderFactory(MakePatchDecoder);
  const std::unique_ptr<PatchDecoding> decoder =
      make(choice.Base.Bytes, static_cast<std::uint64_t>(request.Line.Size), result);
  // ReadInto also returns true when the decoder refuses a piece, so false here means the read
  // itself failed. A refusal is left for Finish to report, which is why its result must be checked
  // before the hash.
  if (!part.ReadInto(*decoder)) return "the stored patch could not be read back";
  const PatchError decoding = decoder->Finish();
  if (decoding != PatchError::None) return to_string(decoding);
  if (!SinkMatchesLine(result, request.Line)) return "the result's SHA-256 differs from the signed list";
  return {};
}

}  // namespace

PatchedFetch FetchByPatch(const PatchedFetchRequest& request, net::HttpClient& http, OutputFile& file,
                          const std::string& partialPath) {
  const PatchChoice choice =
      ChoosePatch(request.Line, request.TextMode, paths::Installed(request.Settings.AppDir, request.Name),
                  request.BaseCap, request.LocalCopyDigest);
  if (choice.Outcome != PatchChoiceOutcome::Chosen) {
    // A file with patches that this desk cannot use is worth a line: the
    // publisher may wonder why desks fetched it whole.
    if (!request.Line.Patches.empty() && choice.Outcome != PatchChoiceOutcome::TextMode)
      Log(LogSeverity::Info, "fetch",
          request.Name + ": fetching the full object (" + to_string(choice.Outcome) + ")");
    return PatchedFetch::NotTried;
  }
  const ManifestPatch& patch = *choice.Patch;
  PatchPart part(paths::PatchPart(partialPath));
  const std::string& server = request.Server.empty() ? request.Settings.BaseURL : request.Server;
  net::HttpResult reply;
  const PatchReceipt receipt = part.Receive(http, ObjectUrl(server, patch.PatchDigest), patch, reply);
  if (receipt != PatchReceipt::Checked) {
    // Nothing reached the partial file: it is still empty and open.
    LogPatchNotUsed(request.Name, Describe(receipt, reply));
    return PatchedFetch::FellBack;
  }
  const std::string failed = DecodeChecked(part, choice, request, file);
  if (failed.empty()) {
    Log(LogSeverity::Info, "fetch",
        request.Name + ": rebuilt from a patch of " + std::to_string(patch.PatchSize) + " bytes instead of " +
            std::to_string(request.Line.Size));
    return PatchedFetch::Applied;
  }
  LogPatchNotUsed(request.Name, failed);
  // The decoder may have written part of its output by now. Opening the path again empties it for
  // the full object; if that fails the caller has no file to write to, hence FileFailed instead of
  // FellBack.
  file.Close();
  return file.Open(partialPath) ? PatchedFetch::FellBack : PatchedFetch::FileFailed;
}

}  // namespace vx
