#include "worker/source/manifest_check.h"

#include <optional>
#include <string>

#include "net/memory_sink.h"
#include "net/url.h"
#include "sys/base64.h"
#include "sys/local_time.h"
#include "trust/accepted_keys.h"
#include "trust/accepted_sequence.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest_acceptance.h"
#include "trust/server_layout.h"
#include "trust/signed_list.h"
#include "worker/fetch/server_failover.h"
#include "worker/pass_log.h"
#include "worker/source/conditional_list.h"
#include "worker/source/list_time_limit.h"
#include "worker/source/rollout_choice.h"

namespace vx {
namespace {

// The body of `name` below the server folder `base`, or the outcome that
// ends the check when the fetch failed in a way that is not about this one
// file.
std::optional<std::string> Fetch(const std::string& base, net::HttpClient& http, const std::string& name,
                                 std::size_t cap, net::HttpResult& reply) {
  net::MemorySink sink(cap);
  reply = http.Get(net::MakeFileUrl(base, name), sink);
  if (!reply.Ok()) return std::nullopt;
  return sink.Bytes();
}

ManifestOutcome Refused(ManifestProblem problem) {
  ManifestOutcome outcome;
  outcome.Problem = problem;
  return outcome;
}

// Server-wide failures end the check the way they end a check per file.
std::optional<ManifestOutcome> ServerFailure(net::HttpError error) {
  ManifestOutcome outcome;
  outcome.Cause = error;
  if (error == net::HttpError::HostNotFound) {
    outcome.Result = ManifestOutcome::Kind::HostNotFound;
    return outcome;
  }
  if (net::RefusesEveryRequest(error)) {
    outcome.Result = ManifestOutcome::Kind::ConnectionRefused;
    return outcome;
  }
  return std::nullopt;
}

// Both scopes, and where the desk's came from.
std::string ScopeDetail(const Manifest& list, const DeskScope& scope) {
  if (list.Format != kSignedManifestVersion)
    return " (a format-1 list names no folder, and [SERVER] SCOPE=" + scope.Name + " requires one)";
  const std::string desk = scope.AcceptUnscoped ? "the last folder of [SERVER] URL" : "[SERVER] SCOPE";
  if (scope.Name.empty())
    return " (scope \"" + list.Scope + "\"; " + desk + " gives none: set [SERVER] SCOPE=" + list.Scope +
           " if that is this folder's list)";
  return " (scope \"" + list.Scope + "\", this desk's \"" + scope.Name + "\" from " + desk + ")";
}

// The admin's words for a refused list: the verdict and what it rests on.
std::string RefusalDetail(ManifestVerdict verdict, SignatureCheck check, const ManifestParse& parsed,
                          const StoredSequence& stored, const std::string& sequenceFile,
                          const DeskScope& scope, const StoredKeys& keys, std::uint64_t generation,
                          const std::string& keysFile) {
  const std::optional<ManifestDelegation>& delegation = parsed.Value.Delegation;
  switch (verdict) {
    case ManifestVerdict::BadSignature:
      return to_string(verdict) + ": " + to_string(check);
    case ManifestVerdict::UnknownFormat:
    case ManifestVerdict::Malformed:
      return to_string(verdict) + (parsed.Detail.empty() ? std::string() : ": " + parsed.Detail);
    case ManifestVerdict::Expired:
      if (delegation && parsed.Value.Expires >= delegation->Expires)
        return to_string(verdict) + " (its key line of generation " + std::to_string(delegation->Generation) +
               " expired " + FormatManifestTime(delegation->Expires) + ")";
      return to_string(verdict) + " (expiry " + FormatManifestTime(parsed.Value.Expires) + ")";
    case ManifestVerdict::RevokedKey:
      if (keys.Kind == StoredKeys::State::Corrupt)
        return to_string(verdict) + ": the record " + keysFile +
               " cannot be read or is not a file; every list is refused until it is repaired";
      return to_string(verdict) + " (generation " + std::to_string(delegation ? delegation->Generation : 0) +
             ", accepted before " + std::to_string(generation) + ")";
    case ManifestVerdict::OlderPublication:
      if (stored.Kind == StoredSequence::State::Corrupt)
        return to_string(verdict) + " (sequence " + std::to_string(parsed.Value.Sequence) + "): the record " +
               sequenceFile +
               " cannot be read as a number or is not a file; every list is refused until it is repaired";
      return to_string(verdict) + " (sequence " + std::to_string(parsed.Value.Sequence) +
             ", accepted before " + std::to_string(stored.Value) + ")";
    case ManifestVerdict::OtherScope:
      if (delegation && parsed.Value.Scope == scope.Name)
        return to_string(verdict) + " (its key line signs for scope \"" + delegation->Scope + "\" only)";
      return to_string(verdict) + ScopeDetail(parsed.Value, scope);
    case ManifestVerdict::Accepted:
      break;
  }
  return to_string(verdict);
}

// Records a rotation the list walked and a generation above the one kept.
// A desk that never saw a root or key line writes nothing, as before; one
// whose record grew from other settings starts a fresh one. A record that
// cannot be written does not stop this run: the next judges against the
// old one, and a rotation is walked again from the list's root lines.
void KeepKeys(const std::string& path, const StoredKeys& stored, const AcceptedKeys& held,
              const P256PublicKey& root, const std::optional<ManifestDelegation>& delegation) {
  AcceptedKeys next = held;
  next.Root = root;
  if (delegation && delegation->Generation > next.Generation) next.Generation = delegation->Generation;
  const bool recorded = stored.Kind == StoredKeys::State::Valid && stored.Value == next;
  const bool anything = next.Root != next.Pinned || next.Generation > 0;
  if (recorded || (!anything && stored.Kind == StoredKeys::State::Missing)) return;
  if (next.Root != held.Root) LogRootFollowed(EncodeBase64(EncodeP256PublicKeyInfo(root)));
  WriteAcceptedKeys(path, next);
}

// Judges one list from the server folder `base`: its bytes as fetched or
// kept, or why there are none.
ManifestOutcome JudgeList(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                          const std::string& base, const ListBytes& list) {
  const std::string& name = settings.ManifestName;
  net::HttpError error = list.Error;
  // A kept copy that fails is asked for again: its refusal is no verdict yet.
  // A fetch the user cancelled is no verdict on the list: nothing is said.
  auto refuse = [&](const std::string& why) {
    if (error == net::HttpError::Cancelled) return;
    if (list.Kept) {
      LogKeptListRefused(name, why);
    } else {
      LogManifestRefused(name, why);
    }
  };
  if (!list.Text) {
    refuse("could not be fetched: " + net::to_string(error));
    if (auto failure = ServerFailure(error)) return *failure;
    return Refused(ManifestProblem::Unavailable);
  }
  // The signature file is asked for only for a list that does not carry
  // its own; a server-wide failure there ends the check.
  bool detachedFailed = false;
  // The root in force: the settings' key, or the root a rotation handed on.
  const std::string keysFile = AcceptedKeysPath(settings.AppDir);
  const StoredKeys storedKeys = ReadAcceptedKeys(keysFile);
  std::optional<AcceptedKeys> keys;
  if (settings.PublicKey) keys = storedKeys.For(*settings.PublicKey);
  SignedListFacts facts =
      VerifySignedList(*list.Text, keys ? &keys->Root : nullptr, [&]() -> std::optional<std::string> {
        net::HttpResult reply;
        const ListTimeLimit limit(http, settings.ListTimeout);
        auto signature = Fetch(base, http, name + kSignatureFileSuffix, kMaxSignatureBytes, reply);
        error = reply.Error;
        if (!signature) {
          refuse("its signature " + name + kSignatureFileSuffix +
                 " could not be fetched: " + net::to_string(error));
          detachedFailed = true;
        }
        return signature;
      });
  if (!facts.SplitProblem.empty())
    refuse(to_string(ManifestVerdict::BadSignature) + ": " + facts.SplitProblem);
  if (!facts.KeyProblem.empty()) refuse(to_string(ManifestVerdict::BadSignature) + ": " + facts.KeyProblem);
  if (detachedFailed) {
    if (auto failure = ServerFailure(error)) return *failure;
  }
  const bool signature = facts.SignatureFound;
  const SignatureCheck check = facts.Signature;
  if (signature && !settings.PublicKey) refuse("[SERVER] PUBLICKEY is not a P-256 public key");
  ManifestParse& parsed = facts.Parsed;
  const std::string sequenceFile = AcceptedSequencePath(settings.AppDir);
  const StoredSequence stored = ReadAcceptedSequence(sequenceFile);
  // An unchanged list has the sequence accepted before, which the judgement
  // accepts again.
  const std::uint64_t generation = keys ? keys->Generation : 0;
  const ManifestVerdict verdict =
      JudgeSignedList(facts, settings.Scope, NowUtc(), stored, storedKeys, generation);
  if (verdict != ManifestVerdict::Accepted) {
    if (signature && settings.PublicKey && facts.KeyProblem.empty())
      refuse(RefusalDetail(verdict, check, parsed, stored, sequenceFile, settings.Scope, storedKeys,
                           generation, keysFile));
    return Refused(ProblemOf(verdict));
  }
  LogManifestAccepted(name, parsed.Value.Sequence, parsed.Value.Expires, parsed.Value.Entries.size());
  // Kept only when it rises (an unreadable record refused the list above).
  // A value that cannot be written does not stop this run; the next run
  // judges against the old one.
  const std::uint64_t sequence = parsed.Value.Sequence;
  if (stored.Kind == StoredSequence::State::Missing || stored.Value < sequence) {
    WriteAcceptedSequence(sequenceFile, sequence);
  }
  KeepKeys(keysFile, storedKeys, *keys, *facts.Root, parsed.Value.Delegation);
  FollowRolloutSet(parsed.Value, settings.Ring, ReadMachineIdentity());
  state.AcceptedManifest = std::move(parsed.Value);
  ManifestOutcome outcome;
  outcome.Result = ManifestOutcome::Kind::Accepted;
  return outcome;
}

}  // namespace

ManifestOutcome FetchManifest(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                              const PushBackWait* wait) {
  state.AcceptedManifest.reset();
  ManifestOutcome outcome;
  // Every server holds the same signed list, so one that cannot serve it
  // is passed over; the failure of the last one is the run's.
  std::optional<ListBytes> unserved;
  TryServers(
      settings, state, http, settings.ManifestName,
      [&](const std::string& base) {
        ServerAttempt attempt;
        unserved.reset();
        RequestListKeepingIt(settings, base, http, [&](const ListBytes& list) {
          if (!list.Text) {
            attempt = AttemptOf(list.Reply, true);
            if (attempt.MoveOn) {
              unserved = list;
              return false;
            }
          }
          outcome = JudgeList(settings, state, http, base, list);
          return outcome.Result == ManifestOutcome::Kind::Accepted;
        });
        return attempt;
      },
      wait);
  if (unserved) outcome = JudgeList(settings, state, http, ChosenBase(settings, state), *unserved);
  return outcome;
}

const ManifestEntry* ManifestLineFor(const WorkerState& state, const std::string& name) {
  if (!state.AcceptedManifest) return nullptr;
  return state.AcceptedManifest->Find(ManifestRequestPath(name));
}

}  // namespace vx
