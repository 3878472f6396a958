#pragma once
// The one check of a signed list, as every reader of one makes it: the desk
// before it trusts a server, `vxpublish check` for the publisher, and
// `vxpublish renew` before it signs a list again. Three steps:
//   split   format 2 carries its signature as its last line; any other text
//           has it in a second file (trust/server_layout.h), which the
//           caller fetches or reads only when asked;
//   verify  the signature over the signed bytes, with the configured key (no
//           key is a failed check: never a reason to use a list unsigned);
//           a format-2 list that carries root or key lines is signed by the
//           key they lead to from that root (trust/key_chain.h); the parse
//           is kept only when every signature holds;
//   judge   trust/manifest_acceptance.h's verdict on those facts.
// Pure: the caller brings the bytes and reports the facts in its own words.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sys/file_time.h"
#include "trust/accepted_keys.h"
#include "trust/accepted_sequence.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"
#include "trust/p256_der.h"

namespace vx {

struct SignedListFacts {
  bool SignatureFound = false;  // split from the list, or the second file's body
  std::string SplitProblem;     // format 2 whose last line is no signature line: why
  SignatureCheck Signature = SignatureCheck::BadEncoding;
  ManifestParse Parsed;  // parsed only when the signature is Valid; else the default
  // The list's root or key line that failed, in words (Signature says how).
  std::string KeyProblem;
  // With a Valid signature: the root in force after the list's root lines.
  std::optional<P256PublicKey> Root;
};

// The signature file's body for a list that does not carry its own, or
// nullopt when there is none to be had.
using DetachedSignature = std::function<std::optional<std::string>()>;

// Splits and verifies `text`, and parses it when the signature holds.
// `detached` is called only for a list of a format without a signature line;
// `key` may be null (a key that did not parse); it is the root the reader
// trusts.
SignedListFacts VerifySignedList(const std::string& text, const P256PublicKey* key,
                                 const DetachedSignature& detached);

// The verdict on verified facts (manifest_acceptance.h): against the highest
// sequence accepted before, or against what the desk's folder keeps.
ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                std::optional<std::uint64_t> highestAccepted);
ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                const StoredSequence& accepted);
// The desk's: also against the highest generation of a delegated key it
// accepted (StoredKeys::For), and its key record's state.
ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                const StoredSequence& accepted, const StoredKeys& keys,
                                std::uint64_t highestGeneration);

}  // namespace vx
