#pragma once
// The request for the signed list, made conditional when this folder keeps
// the last list it accepted (trust/kept_list.h): most starts find the list
// unchanged, and a 304 then costs a few hundred bytes instead of the whole
// list. A 304 extends no trust: the kept list is judged exactly as a list
// just fetched (signature, scope, expiry, sequence), so an expired kept list
// is refused whatever the server says.
#include <functional>
#include <optional>
#include <string>

#include "core/run_settings.h"
#include "net/http_client.h"

namespace vx {

// What the judge of a list is handed: the list's bytes, or why there are none.
struct ListBytes {
  std::optional<std::string> Text;
  net::HttpError Error = net::HttpError::None;  // when Text is empty
  net::HttpResult Reply;                        // the reply that failed, when Text is empty
  bool Kept = false;                            // the kept copy, which the server called unchanged
};
// True when the list is accepted.
using ListJudge = std::function<bool(const ListBytes&)>;

// GETs BaseURL + ManifestName, with the kept list's validators when there
// is a kept list fit to ask with. On 304 the kept list goes to `judge`; when
// `judge` refuses it, it is forgotten and one unconditional request follows,
// whose list goes to `judge` in turn. Any other reply goes to `judge` as it
// came; the last judgement is the run's. A format-2 list that `judge` accepts from a reply with validators
// is kept for the next start; any other accepted list ends the keeping.
void RequestListKeepingIt(const RunSettings& settings, net::HttpClient& http, const ListJudge& judge);
// The same, of the server folder `base` (a mirror of BaseURL).
void RequestListKeepingIt(const RunSettings& settings, const std::string& base, net::HttpClient& http,
                          const ListJudge& judge);

}  // namespace vx
