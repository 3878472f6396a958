#pragma once
// A signed list's object received so that a cut transfer carries on where
// it stopped. The objects are immutable and their SHA-256 is checked at the
// end, so the bytes a cut transfer left in its partial file are kept for
// the next try, whichever server that goes to: beside the partial file a
// small record (paths::ResumeRecord) names the object (digest and size) and
// the validator its bytes came under (a strong ETag, else Last-Modified).
// The record is written, atomically, as soon as a whole body starts to
// arrive, so a killed process leaves it too; a reply with no usable
// validator leaves none, and its partial file is not kept.
//
// The next try asks for the rest with Range and If-Range: a 206 with the
// exact Content-Range is appended, a 200 starts the file over. A
// continuation refused (416, a wrong or missing Content-Range, any other
// framing fault) or one whose joined file is not the listed object
// discards the partial file and fetches the object whole, once. Only a
// transfer cut by the connection (closed, broken, silent) or one that
// never started (no connection, a server error) keeps what it holds; any
// other failure discards it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/update_entry.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "trust/manifest.h"
#include "worker/fetch/stage_result.h"

namespace vx {

struct ResumableObject {
  const std::string& AppDir;
  const std::string& Name;  // the entry's name: the partial file's
  const ManifestEntry& Line;
  const std::string& Url;
};

struct ResumableReceive {
  StageResult Result = StageResult::Failed;
  bool Opened = true;  // false: the partial file could not be made
  bool Kept = false;   // the partial file and its record stay for the next try
  // No kept part to carry on from, or one dropped (the continuation was
  // refused, or the joined file is not the listed one): fetch it whole.
  bool StartOver = false;
  net::HttpResult Reply;
};

// Carries on from the part a cut transfer of this very object left, into
// its partial file, left open in `file` for the finisher when Staged.
// StartOver when there is none, or the server would not continue it.
ResumableReceive ContinueKeptPart(const ResumableObject& object, net::HttpClient& http, OutputFile& file);

// Receives the object whole into its partial file, which `openFresh` makes
// empty and opens into `file`; left open for the finisher when Staged.
ResumableReceive ReceiveWholeObject(const ResumableObject& object, net::HttpClient& http, OutputFile& file,
                                    const std::function<bool()>& openFresh);

// ContinueKeptPart, then ReceiveWholeObject when it starts over.
ResumableReceive ReceiveResumable(const ResumableObject& object, net::HttpClient& http, OutputFile& file,
                                  const std::function<bool()>& openFresh);

// The bytes a cut transfer of this very object left to carry on from; 0
// when none.
std::int64_t ResumableBytesHeld(const std::string& appDir, const std::string& name,
                                const ManifestEntry& line);

// After a check that accepted a signed list: drops what cut transfers left
// for names this run does not fetch (now current, or no longer listed), so
// a part is never kept for good. `toFetch` is the run's work.
void DropPartsNotToFetch(const std::string& appDir, const std::vector<UpdateEntry>& toFetch);

}  // namespace vx
