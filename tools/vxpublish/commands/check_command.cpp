/*
 * Fetches a server's signed list and the objects it names, compares what arrives with what is
 * listed, and gathers the differences as faults. RunCheck reads the key, then passes the main URL
 * and its mirrors in turn to one Checker, so they share an HTTP client, a deadline and a progress
 * bar. For each server the list comes first; its objects are fetched only when its signature
 * verified and it parsed. Bodies stream through CheckedBody, and Fetch turns each reply into
 * ServedFacts that FetchFault and the report text work from. Faults are collected rather than
 * ending the run, so one run can show several.
 */
#include "commands/check_command.h"

#include <chrono>
#include <iostream>
#include <map>

#include "commands/check_progress.h"
#include "commands/check_report.h"
#include "core/server_settings.h"
#include "keys/key_files.h"
#include "net/http_client.h"
#include "net/url.h"
#include "platform/terminal.h"
#include "publication/key_lines_text.h"
#include "publication/publication_folder.h"
#include "sys/files.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"
#include "sys/visible_text.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"
#include "trust/p256_der.h"
#include "trust/server_layout.h"
#include "trust/sha256.h"
#include "trust/signed_list.h"
#include "trust/url_scope.h"

namespace vx::publish {
namespace {

// A reply body counted and hashed as served, kept up to `keep` bytes (the
// list), its progress shown. An object is read to one byte past its listed
// size at most: that byte already shows it is not the listed one, and a
// server cannot keep the check reading for ever.
class CheckedBody final : public net::BodySink {
 public:
  // `keep` 0 stores nothing and only counts and hashes, which suits large objects; a negative
  // `limit` means no limit. `progress` may be null.
  CheckedBody(std::size_t keep, CheckProgress* progress, std::int64_t limit = -1)
      : keep_(keep), progress_(progress), limit_(limit) {}
  bool Write(const char* data, std::size_t size) override {
    // With a listed size of 10 the limit is 11: after a first chunk of 8, a chunk of 5 is cut to
    // 3, the count ends at 11 and the result is false, which refuses more data. A body of exactly
    // 11 bytes does not set overLimit_; the size comparison in CheckObjects finds that one.
    if (limit_ >= 0 && static_cast<std::int64_t>(size) > limit_ - count_) {
      size = static_cast<std::size_t>(limit_ - count_);
      overLimit_ = true;
    }
    if (keep_ > 0) {
      // bytes_ never grows past keep_, so the subtraction cannot wrap. A chunk that does not fit
      // is refused whole, before it is hashed or counted.
      if (size > keep_ - bytes_.size()) return false;
      bytes_.append(data, size);
    }
    hash_.Update(data, size);
    count_ += static_cast<std::int64_t>(size);
    if (progress_) progress_->Bytes(static_cast<std::int64_t>(size));
    return !overLimit_;
  }
  std::int64_t Count() const { return count_; }
  bool OverLimit() const { return overLimit_; }
  // Finishes the running hash, so call it once, after the last Write. An empty result means that
  // no digest could be made, and it matches no listed one.
  std::string Hex() {
    const auto digest = hash_.Finish();
    return digest ? DigestHex(*digest) : std::string();
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::size_t keep_;
  CheckProgress* progress_;
  std::int64_t limit_;
  bool overLimit_ = false;
  std::string bytes_;
  Sha256 hash_;
  std::int64_t count_ = 0;
};

// Runs one GET and copies out what later steps need. The headers are read from the client's last
// reply, so they must be taken before the next request on the same client. `body` must be a fresh
// one, since its count and hash run on from earlier writes.
ServedFacts Fetch(net::HttpClient& http, const std::string& url, CheckedBody& body) {
  const net::HttpResult result = http.Get(url, body);
  ServedFacts facts;
  facts.Status = result.Status;
  if (!result.Ok()) facts.Failure = result.Text.empty() ? net::to_string(result.Error) : result.Text;
  // Replaces the client's own words: the transfer ended because the sink refused more data, and
  // the reason for that is known only here.
  if (body.OverLimit()) facts.Failure = "more bytes than listed";
  facts.Bytes = body.Count();
  // A body that was cut short gets no digest, as a hash of part of a file would look like that of
  // a wrong file.
  if (result.Ok()) facts.Sha256Hex = body.Hex();
  facts.ContentEncoding = http.LastReplyHeader("content-encoding");
  facts.Location = http.LastReplyHeader("location");
  facts.AcceptRanges = http.LastReplyHeader("accept-ranges");
  facts.CacheControl = http.LastReplyHeader("cache-control");
  facts.ETag = http.LastReplyHeader("etag");
  return facts;
}

// "identity" names the absence of a coding, in any letter case, so a server that sends it outright
// is not at fault.
bool Encoded(const ServedFacts& served) {
  return !served.ContentEncoding.empty() && LowerCase(served.ContentEncoding) != "identity";
}

// Why a desk would not take this reply as a file; "" when it would.
std::string FetchFault(const ServedFacts& served) {
  // The header decides, not the status, and it comes first because a redirection explains the
  // reply better than the failure that may come with it.
  if (!served.Location.empty())
    return "redirected to " + served.Location + "; desks never follow a redirection";
  if (served.Status == 404)
    return "404: not on the server (a missing upload, or a type the server will not serve)";
  // Checked before a failure: a compressed copy also fails as "more bytes
  // than listed", and its coding is the fault to mend.
  if (Encoded(served))
    return "served with Content-Encoding " + served.ContentEncoding +
           "; desks take the bytes as served, which are then not the listed ones";
  if (!served.Failure.empty()) return "could not be fetched: " + served.Failure;
  return "";
}

// The facts of one server's list and its objects, and the faults found.
struct ServerCheck {
  std::vector<std::string> Faults;
  std::optional<Manifest> List;  // when its signature verified and it parsed
  std::string ListBytes;
};

// Checks one server after another with shared state. `request`, `out` and `err` are kept by
// reference and must outlive it. The deadline is set once, in the constructor, so the main server
// and the mirrors spend one --timeout between them: of 120 s, a first server that takes 100 s
// leaves 20 s for the rest.
class Checker {
 public:
  Checker(const CheckRequest& request, const P256PublicKey& key, FileTime now, std::ostream& out,
          std::ostream& err)
      : request_(request), key_(key), now_(now), out_(out), progress_(err, request.ProgressBar) {
    http_.SetNetworkOptions(request.Network);
    // Every request ends by the check's own time limit, however slowly a
    // server trickles.
    net::RequestLimits limits = http_.Limits();
    limits.End = std::chrono::steady_clock::now() + request.Timeout;
    http_.SetLimits(limits);
  }

  ServerCheck Check(const std::string& url) {
    ServerCheck server;
    std::string base = url;
    // The closing slash lets file names be joined to the base, and CheckObjects cuts the base off
    // again by its length.
    if (base.empty() || base.back() != '/') base += '/';
    if (TimeUp(server, "server " + base)) return server;
    CheckList(base, server);
    if (server.List) CheckObjects(base, *server.List, server);
    return server;
  }

 private:
  // Server text and the names in a list come from outside: a terminal
  // would act on their control bytes, so every line is shown escaped.
  void Line(const std::string& text) {
    // The bar and these lines may share one terminal, so the bar is wiped first; the next Draw
    // brings it back. The flush keeps the two streams in order on the screen.
    progress_.Clear();
    out_ << VisibleLines(text) << std::flush;
  }

  // Adds a fault and returns true once the deadline has passed. Callers must then stop, so that
  // the unchecked rest gives one fault that names the cause instead of a failed request for each
  // object.
  bool TimeUp(ServerCheck& server, const std::string& what) {
    if (std::chrono::steady_clock::now() < http_.Limits().End) return false;
    server.Faults.push_back("the check's time limit (--timeout " + std::to_string(request_.Timeout.count()) +
                            " s) ran out before " + what + " was checked");
    return true;
  }

  // The scope the list is judged against: the one given with --scope, or else the one taken from
  // the URL. The flag beside the name tells which of the two it was.
  DeskScope Scope(const std::string& base) const {
    if (request_.Scope) return {ManifestScopeName(*request_.Scope), false};
    return {ScopeOfUrl(base), true};
  }

  void CheckList(const std::string& base, ServerCheck& server) {
    const std::string name = request_.ManifestName;
    // No progress is passed, because the bar's totals are known only after the list has been read.
    // A list larger than the cap is refused by the sink.
    CheckedBody body(kMaxManifestBytes, nullptr);
    const ServedFacts served = Fetch(http_, net::MakeFileUrl(base, name), body);
    Line("server " + base + "\nlist  " + name + ": " + DescribeServed(served, false) + "\n");
    if (const std::string fault = FetchFault(served); !fault.empty()) {
      server.Faults.push_back(name + ": " + fault);
      // A fault without a failure, such as a Content-Encoding on a complete reply, does not end
      // the check: the signature and the other facts are still reported. After a failure,
      // ListBytes stays empty and List unset, which RunCheck relies on.
      if (!served.Failure.empty()) return;
    }
    const std::string& text = body.Bytes();
    server.ListBytes = text;
    const std::string cache = LowerCase(served.CacheControl);
    if (cache.find("no-cache") == std::string::npos && cache.find("no-store") == std::string::npos &&
        cache.find("max-age=0") == std::string::npos)
      Line("      warning: no Cache-Control no-cache: a proxy may hand desks an older list\n");

    // Format 1 has its signature in NAME.sig, fetched only for such a list.
    const std::string sigName = name + kSignatureFileSuffix;
    // The lambda runs inside this call and uses `base` and `sigName` by reference. A failed fetch
    // returns nullopt, which keeps "no signature file" apart from a signature file that is empty.
    SignedListFacts verified = VerifySignedList(text, &key_, [&]() -> std::optional<std::string> {
      CheckedBody sig(kMaxSignatureBytes, nullptr);
      const ServedFacts sigServed = Fetch(http_, net::MakeFileUrl(base, sigName), sig);
      Line("list  " + sigName + ": " + DescribeServed(sigServed, false) + "\n");
      if (!sigServed.Failure.empty()) return std::nullopt;
      return sig.Bytes();
    });
    if (!verified.SplitProblem.empty()) Line("      signature line: " + verified.SplitProblem + "\n");
    if (!verified.KeyProblem.empty()) Line("      keys: " + verified.KeyProblem + "\n");
    const bool signature = verified.SignatureFound;
    const SignatureCheck check = verified.Signature;
    // A reference into `verified`, not a copy: the move at the end of this method empties it, so
    // all text built from it must come before that.
    ManifestParse& parsed = verified.Parsed;
    const DeskScope scope = Scope(base);
    const ManifestVerdict verdict = JudgeSignedList(verified, scope, now_, std::nullopt);
    std::string facts = "      signature: " + to_string(check) + "\n";
    // What a list says is only shown, and its objects only fetched, once its
    // signature holds: an unverified list's words are anyone's, and would
    // read as facts above the FAULT line.
    const bool trusted = check == SignatureCheck::Valid;
    if (trusted && parsed.Ok()) {
      const Manifest& list = parsed.Value;
      facts += "      format " + std::to_string(list.Format) + ", scope \"" + list.Scope + "\" (desks: \"" +
               scope.Name + "\", " + (request_.Scope ? "--scope" : "the URL's last folder") + "), sequence " +
               std::to_string(list.Sequence) + ", " + std::to_string(list.Entries.size()) + " files\n";
      facts += "      expires " + FormatManifestTime(list.Expires) + " (" + TimeLeftText(now_, list.Expires) +
               ")\n";
      // With 6 days and 23 hours left this warns; with exactly 7 days it does not. A list already
      // past its expiry gets no warning here, since this line speaks of renewing in time.
      if (list.Expires > now_ && list.Expires - now_ < kExpiryWarning)
        facts += "      warning: the list expires within 7 days; renew it (vxpublish renew)\n";
      facts += KeyLinesText(list, now_, verified.Root, "      ");
    } else if (trusted) {
      facts += "      " + to_string(parsed.Error) + ": " + parsed.Detail + "\n";
    }
    Line(facts);
    if (verdict != ManifestVerdict::Accepted) {
      std::string reason = to_string(verdict);
      if (verdict == ManifestVerdict::BadSignature)
        reason += " (" + (signature ? to_string(check) : std::string("no signature")) +
                  "; not signed by this key?)";
      // Both dates are shown when a delegation is present, because the list and its delegation
      // expire separately and the verdict alone does not tell which one ran out.
      if (verdict == ManifestVerdict::Expired)
        reason += " (expiry " + FormatManifestTime(parsed.Value.Expires) +
                  (parsed.Value.Delegation
                       ? ", delegation expiry " + FormatManifestTime(parsed.Value.Delegation->Expires)
                       : std::string()) +
                  ")";
      // This and the next test can both add to the reason: the key line has a scope of its own
      // beside the list's, and either may be the one that differs.
      if (verdict == ManifestVerdict::OtherScope && parsed.Value.Delegation)
        reason += " (key line for scope \"" + parsed.Value.Delegation->Scope + "\")";
      if (verdict == ManifestVerdict::OtherScope)
        reason += " (scope \"" + parsed.Value.Scope + "\", desks expect \"" + scope.Name + "\")";
      if (verdict == ManifestVerdict::Malformed || verdict == ManifestVerdict::UnknownFormat)
        reason += ": " + parsed.Detail;
      server.Faults.push_back(name + ": " + reason);
    }
    // Depends on the signature and the parse, not on the verdict: the objects of an expired list,
    // or one for another scope, are still checked, so its other faults appear in the same run.
    if (trusted && parsed.Ok()) server.List = std::move(parsed.Value);
  }

  void CheckObjects(const std::string& base, const Manifest& list, ServerCheck& server) {
    // Each object once, whatever number of lines name it.
    std::map<std::string, std::int64_t> objects;
    // emplace keeps the first entry for a digest, so two lines that name the same 5 MB object add
    // 5 MB to the total, not 10.
    for (const ManifestEntry& entry : list.Entries) objects.emplace(DigestHex(entry.Digest), entry.Size);
    std::int64_t total = 0;
    for (const auto& [hex, size] : objects) total += size;
    progress_.Begin(objects.size(), total);
    // Replies by URL. A second line with the same URL reuses the facts without a new request, yet
    // is still compared with its own size and digest and gets its own report line.
    std::map<std::string, ServedFacts> served;
    for (const ManifestEntry& entry : list.Entries) {
      if (TimeUp(server, entry.Path)) break;
      const std::string hex = DigestHex(entry.Digest);
      ObjectCheck check;
      check.Path = entry.Path;
      // As the desks fetch it (format 1: the file under its own name).
      check.Url = list.Format == kSignedManifestVersion ? ObjectUrl(base, entry.Digest)
                                                        : net::MakeFileUrl(base, entry.Path);
      if (auto it = served.find(check.Url); it != served.end()) {
        check.Served = it->second;
      } else {
        // Keeps no bytes in memory. The limit is one past the listed size, so a body that is too
        // long is told from one that fits.
        CheckedBody body(0, &progress_, entry.Size + 1);
        check.Served = Fetch(http_, check.Url, body);
        served.emplace(check.Url, check.Served);
        progress_.ObjectDone();
      }
      if (const std::string fault = FetchFault(check.Served); !fault.empty()) check.Faults.push_back(fault);
      // Only for a fetch that succeeded: a failed one already has its fault from FetchFault and
      // carries no digest to compare.
      if (check.Served.Failure.empty() && (check.Served.Bytes != entry.Size || check.Served.Sha256Hex != hex))
        check.Faults.push_back("served bytes differ from the list (" + std::to_string(check.Served.Bytes) +
                               " bytes served, " + std::to_string(entry.Size) + " listed with SHA-256 " +
                               hex + ")");
      if (check.Served.Failure.empty() && check.Served.AcceptRanges != "bytes")
        check.Warnings.push_back("no Range support announced: an interrupted transfer starts over");
      Line(FormatObjectCheck(check));
      // Names the object relative to the server folder. This needs check.Url to begin with `base`.
      for (const std::string& fault : check.Faults)
        server.Faults.push_back(entry.Path + " (" + check.Url.substr(base.size()) + "): " + fault);
    }
    // RunCheck writes its summary straight to `out`, not through Line, so the bar must be gone by
    // now, also when the loop ended early.
    progress_.Clear();
  }

  const CheckRequest& request_;
  P256PublicKey key_;
  FileTime now_;
  std::ostream& out_;
  CheckProgress progress_;
  net::HttpClient http_;
};

}  // namespace

// Returns 2 before any request when the key cannot be read, 1 when there are faults and 0
// otherwise. Warnings do not change the result.
int RunCheck(const CheckRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto key = ReadPublicKey(request.PublicKey, error);
  if (!key) {
    err << "vxpublish: --pubkey: " << error << "\n";
    return 2;
  }
  Checker checker(request, *key, nowUtc, out, err);
  std::vector<std::string> urls{request.Url};
  urls.insert(urls.end(), request.Mirrors.begin(), request.Mirrors.end());
  std::vector<std::pair<std::string, std::string>> faults;  // server, fault
  std::optional<ServerCheck> first;
  for (const std::string& url : urls) {
    ServerCheck server = checker.Check(url);
    for (std::string& fault : server.Faults) faults.emplace_back(url, std::move(fault));
    // The main URL comes first in `urls`, so its result is what the mirrors are compared with,
    // byte for byte: two lists with the same sequence but different bytes are still a fault. If
    // the main list could not be fetched, there is nothing to compare with and the mirrors get no
    // such fault.
    if (!first) {
      first = std::move(server);
    } else if (server.ListBytes != first->ListBytes && !first->ListBytes.empty()) {
      // A desk that fails over gets another publication there.
      const auto sequence = [](const ServerCheck& s) {
        return s.List ? std::to_string(s.List->Sequence) : std::string("unreadable");
      };
      // For a main list at sequence 20 and a mirror at 19 this reads "sequence 19 here, 20 there".
      // A mirror whose list could not be fetched gets this fault too, with "unreadable" in place
      // of its number, beside the one for the fetch.
      faults.emplace_back(url, request.ManifestName + ": not the list of " + request.Url + " (sequence " +
                                   sequence(server) + " here, " + sequence(*first) + " there)");
    }
  }
  out << "\n";
  if (faults.empty()) {
    out << "no faults: desks accept what " << urls.size()
        << (urls.size() == 1 ? " server serves" : " servers serve") << "\n";
    return 0;
  }
  out << faults.size() << (faults.size() == 1 ? " fault" : " faults") << " desks would refuse:\n";
  for (const auto& [url, fault] : faults) out << VisibleLines("FAULT " + url + " " + fault + "\n");
  err << "vxpublish: check found " << faults.size() << (faults.size() == 1 ? " fault\n" : " faults\n");
  return 1;
}

int RunCheckCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  CheckRequest request;
  std::vector<std::string> positional;
  // Tells a missing --pubkey from one given with an empty value, which goes on to ReadPublicKey.
  bool keyGiven = false;
  const std::vector<Option> options = {
      {"--pubkey",
       [&](const std::string& value) {
         request.PublicKey = value;
         keyGiven = true;
         return std::string();
       }},
      ScopeOption(request.Scope),
      {"--mirror",
       [&](const std::string& value) {
         // Repeats add up, while a repeated --pubkey or --timeout replaces the earlier value.
         request.Mirrors.push_back(value);
         return std::string();
       }},
      ManifestNameOption(request.ManifestName),
      TextOption("--proxy", request.Network.Proxy),
      TextOption("--ca-file", request.Network.CaFile),
      {"--timeout",
       [&](const std::string& value) {
         const auto seconds = ParseDecimal(value, kMaxCheckSeconds);
         // With 0 the deadline would have passed before the first request, and TimeUp would turn
         // each server into a fault.
         if (!seconds || *seconds == 0)
           return "--timeout takes seconds, 1 to " + std::to_string(kMaxCheckSeconds);
         request.Timeout = std::chrono::seconds(*seconds);
         return std::string();
       }},
  };
  if (const std::string problem = ReadOptions(args, "check", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 1) return context.Usage("check takes one URL, the desks' [SERVER] URL");
  if (!keyGiven) return context.Usage("check needs --pubkey KEY");
  request.Url = positional[0];
  // Drawn only where a person watches it; a caller's own stream gets none.
  request.ProgressBar = &context.Err == &std::cerr && StandardErrorIsTerminal();
  return RunCheck(request, context.NowUtc, context.Out, context.Err);
}

}  // namespace vx::publish
