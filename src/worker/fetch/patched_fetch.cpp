#include "worker/fetch/patched_fetch.h"

#include "core/app_paths.h"
#include "sys/run_log.h"
#include "trust/server_layout.h"
#include "trust/sha256.h"
#include "worker/fetch/file_sink.h"
#include "worker/fetch/listed_bytes.h"
#include "worker/fetch/patch_choice.h"
#include "worker/fetch/patch_decoder.h"

namespace vx {
namespace {

void LogPatchNotUsed(const std::string& name, const std::string& why) {
  Log(LogSeverity::Warn, "fetch", name + ": patch not used (" + why + "), fetching the full object");
}

// The patch object's own line: its bytes must be the ones the list names.
ManifestEntry PatchObjectLine(const ManifestPatch& patch) {
  ManifestEntry line;
  line.Size = patch.PatchSize;
  line.Digest = patch.PatchDigest;
  return line;
}

std::string Describe(const net::HttpResult& reply, PatchError decoding, bool patchMatches,
                     bool resultMatches) {
  if (decoding != PatchError::None) return to_string(decoding);
  if (!reply.Ok()) return "the patch could not be fetched: " + reply.Text;
  if (!patchMatches) return "the patch differs from the signed list";
  if (!resultMatches) return "the result's SHA-256 differs from the signed list";
  return "unknown";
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
  const ManifestEntry patchLine = PatchObjectLine(patch);
  bool patchMatches = false;
  bool resultMatches = false;
  PatchError decoding = PatchError::None;
  net::HttpResult reply;
  {
    FileSink fileSink(file);
    ListedBytes result(fileSink);
    PatchDecoder decoder(choice.Base.Bytes, static_cast<std::uint64_t>(request.Line.Size), result);
    ListedBytes received(decoder);
    const std::string& server = request.Server.empty() ? request.Settings.BaseURL : request.Server;
    const std::string url = ObjectUrl(server, patch.PatchDigest);
    reply = http.Get(url, received, patch.PatchSize);
    if (reply.Ok()) {
      patchMatches = SinkMatchesLine(received, patchLine);
      decoding = decoder.Finish();
      resultMatches = decoding == PatchError::None && SinkMatchesLine(result, request.Line);
    } else {
      decoding = decoder.Error();
    }
  }
  if (reply.Ok() && patchMatches && resultMatches) {
    Log(LogSeverity::Info, "fetch",
        request.Name + ": rebuilt from a patch of " + std::to_string(patch.PatchSize) + " bytes instead of " +
            std::to_string(request.Line.Size));
    return PatchedFetch::Applied;
  }
  LogPatchNotUsed(request.Name, Describe(reply, decoding, patchMatches, resultMatches));
  file.Close();
  return file.Open(partialPath) ? PatchedFetch::FellBack : PatchedFetch::FileFailed;
}

}  // namespace vx
