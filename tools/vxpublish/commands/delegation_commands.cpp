/*
 * Makes the two signed texts by which a root key passes on authority: a delegation file for a
 * signing key, and a root line that names the next root. Both commands load the root's private key
 * from the first plain word and only a public key from the second, then sign a text made from that
 * public key. The root lines that rotations print are what --roots reads back in, to be carried
 * inside a delegation. Faults in the words end with the usage text and 2 before a key is loaded;
 * what fails after that returns 1.
 */
#include "commands/delegation_commands.h"

#include "keys/delegation_file.h"
#include "keys/key_files.h"
#include "platform/server_folder.h"
#include "sys/files.h"
#include "trust/manifest.h"

namespace vx::publish {
namespace {

// A root-lines file is a few lines; anything far larger is not one.
constexpr std::size_t kMaxRootLinesBytes = 64 * 1024;

// YYYY-MM-DD (midnight UTC) or YYYY-MM-DDTHH:MM:SSZ.
std::optional<FileTime> ParseExpiryDate(const std::string& text) {
  // The length alone tells the two forms apart: "2030-01-31" has ten characters and becomes
  // "2030-01-31T00:00:00Z", so the delegation ends as that day begins, not as it closes. Whether
  // the text is a real time is left to ParseManifestTime.
  if (text.size() == 10) return ParseManifestTime(text + "T00:00:00Z");
  return ParseManifestTime(text);
}

// `what` names the key's role in the message. An empty result means that the message is already
// written, so callers just return 1.
std::optional<P256PublicKey> PublicKeyArgument(const std::string& given, const char* what,
                                               std::ostream& err) {
  std::string error;
  auto key = ReadPublicKey(given, error);
  if (!key) err << "vxpublish: " << what << " " << given << ": " << error << "\n";
  return key;
}

}  // namespace

int RunDelegateCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  std::optional<std::uint64_t> generation;
  std::optional<FileTime> expires;
  std::optional<std::string> scope;
  std::string rootsPath;
  std::string outPath;
  std::vector<std::string> positional;
  const std::vector<Option> options = {
      {"--generation",
       [&](const std::string& value) {
         // OptionNumber limits the number only from above, so zero is refused separately.
         generation = OptionNumber(value, kMaxKeyGeneration);
         if (!generation || *generation == 0)
           return std::string("--generation takes a whole number from 1 to ") +
                  std::to_string(kMaxKeyGeneration);
         return std::string();
       }},
      {"--expires",
       [&](const std::string& value) {
         // Only the form is judged here. A date that has passed is found later, against the
         // context's time, and returns 1 instead of 2.
         expires = ParseExpiryDate(value);
         if (!expires) return std::string("--expires takes a UTC date YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ");
         return std::string();
       }},
      {"--scope",
       [&](const std::string& value) {
         // The mark for every folder is taken as it stands and does not go through
         // ManifestScopeName; an empty name from there means the value was refused.
         scope = value == kAnyScope ? value : ManifestScopeName(value);
         if (scope->empty()) return std::string("--scope takes a folder name without \"/\" or \"\\\", or *");
         return std::string();
       }},
      TextOption("--roots", rootsPath),
      TextOption("--out", outPath),
  };
  if (const std::string problem = ReadOptions(args, "delegate", options, Collect(positional));
      !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 2) return context.Usage("delegate takes the root's key file and the signing key");
  // Generation and expiry have no default and must be given, while a scope left out becomes
  // kAnyScope further down.
  if (!generation) return context.Usage("delegate needs --generation N");
  if (!expires) return context.Usage("delegate needs --expires DATE");
  std::ostream& err = context.Err;
  const auto root = LoadKey(positional[0], err);
  if (!root) return 1;
  const auto signing = PublicKeyArgument(positional[1], "the signing key", err);
  if (!signing) return 1;
  // An expiry equal to the present moment counts as expired too.
  if (*expires <= context.NowUtc) {
    err << "vxpublish: the delegation would have expired already (" << FormatManifestTime(*expires) << ")\n";
    return 1;
  }
  Delegation delegation;
  delegation.SignedBy = root->Public();
  if (!rootsPath.empty()) {
    const auto text = ReadWholeFile(rootsPath);
    std::string error;
    // The size is tested before the parser gets the text; exactly 65536 bytes still pass.
    auto steps = text && text->size() <= kMaxRootLinesBytes ? ParseRootLines(*text, error) : std::nullopt;
    if (!steps) {
      err << "vxpublish: --roots " << rootsPath << ": " << (text ? error : "cannot be read") << "\n";
      return 1;
    }
    // The root lines must end at the key that signs this delegation, or they would lead to a
    // different root than SignedBy. Only the last line's key is compared here.
    if (!(steps->back().Key == delegation.SignedBy)) {
      err << "vxpublish: --roots " << rootsPath << ": the last root line does not name " << positional[0]
          << "'s public key\n";
      return 1;
    }
    delegation.RootSteps = std::move(*steps);
  }
  // All four fields have to be set before DelegationSignedText is called, because the signature
  // covers the text made from them; the signature itself goes in afterwards.
  delegation.Key.Generation = *generation;
  delegation.Key.Expires = *expires;
  delegation.Key.Scope = scope.value_or(std::string(kAnyScope));
  delegation.Key.Key = *signing;
  std::string error;
  const auto signature = root->Sign(DelegationSignedText(delegation.Key), error);
  if (!signature) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  delegation.Key.Signature = *signature;
  const std::string text = FormatDelegationFile(delegation);
  // What is written must read back, signatures and all.
  if (!ParseDelegationFile(text, error)) {
    err << "vxpublish: the delegation does not read back: " << error << "\n";
    return 1;
  }
  // Without --out the delegation's text is all that goes to the output, with no summary line, so
  // it can be redirected into a file as it is.
  if (outPath.empty()) {
    context.Out << text;
    return 0;
  }
  // Never over another file: an earlier delegation is the record of what was signed.
  if (!WriteNewPrivateFile(outPath, text, error)) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  context.Out << "wrote " << outPath << " (generation " << delegation.Key.Generation << ", expires "
              << FormatManifestTime(delegation.Key.Expires) << ", scope " << delegation.Key.Scope << ", "
              << delegation.RootSteps.size() << " root lines)\n";
  return 0;
}

int RunRotateRootCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  std::vector<std::string> positional;
  // With no options in the list, a word that starts with "--" is a fault here.
  if (const std::string problem = ReadOptions(args, "rotate-root", {}, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 2)
    return context.Usage("rotate-root takes the current root's key file and the new root");
  const auto old = LoadKey(positional[0], context.Err);
  if (!old) return 1;
  const auto next = PublicKeyArgument(positional[1], "the new root", context.Err);
  if (!next) return 1;
  // A root line from a key to itself would hand nothing over, so it is refused before anything is
  // signed.
  if (*next == old->Public()) {
    context.Err << "vxpublish: the new root is the current root\n";
    return 1;
  }
  std::string error;
  // The current root signs the new root's public key. The new root's private key is not needed for
  // this and can stay where it is.
  const auto signature = old->Sign(RootSignedText(*next), error);
  if (!signature) {
    context.Err << "vxpublish: " << error << "\n";
    return 1;
  }
  context.Out << RootLine({*next, *signature});
  return 0;
}

}  // namespace vx::publish
