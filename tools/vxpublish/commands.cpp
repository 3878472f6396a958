/*
 * Parses the vxpublish command line and carries out key generation, signing and pruning, passing
 * renew, check, status and census to their own parsers. Signing gathers the folder's files into a
 * manifest, signs it and reads it back in memory, and only then stores the files' objects, the
 * kept list and the served list, in that order. Sequences come from the clock and from the lists
 * already in the folder, so the server folder is the only state between runs. Pruning reads the
 * lists that stay before it removes anything.
 */
#include "commands.h"

#include <algorithm>
#include <map>
#include <set>

#include "census/census_command.h"
#include "check_command.h"
#include "patch_publishing.h"
#include "private_key_pem.h"
#include "publication_folder.h"
#include "renew_command.h"
#include "rollout_publishing.h"
#include "server_folder.h"
#include "signing_key.h"
#include "status_command.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"

namespace vx::publish {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// 65536 bytes, far more than a P-256 key in PEM form needs; a file of exactly this size still
// passes.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

// Printed after the message of a refused command line, with the census usage behind it. The
// defaults named here (30 days, vxupdate.manifest) are plain text and must follow
// kDefaultExpiryDays and kDefaultManifestName when those change.
const char kUsage[] =
    "usage:\n"
    "  vxpublish keygen KEYFILE\n"
    "      writes a new ECDSA P-256 private key (PKCS#8 PEM) and prints its PUBLICKEY= line\n"
    "  vxpublish publickey --key KEYFILE\n"
    "      prints the PUBLICKEY= line of an existing key\n"
    "  vxpublish sign SERVERFOLDER --key KEYFILE [--expires DAYS | --expires-at YYYY-MM-DDTHH:MM:SSZ]\n"
    "                [--sequence N] [--scope NAME] [--name MANIFEST] [--rollout PERCENT] [--no-patches]\n"
    "      copies every file to SERVERFOLDER/objects/SHA256, keeps the list as\n"
    "      publications/SEQUENCE.manifest and puts it in place as MANIFEST (default\n"
    "      vxupdate.manifest), signature inside; expiry 30 days from now unless given;\n"
    "      sequence the UTC time yyyymmddhhmmss; scope the folder's own name;\n"
    "      --rollout P offers the new files to P% of the desks, the last full release to the rest\n"
    "  vxpublish status SERVERFOLDER [--name MANIFEST]\n"
    "      prints the current list, its share and expiry, the kept publications and the objects' size\n"
    "  vxpublish prune SERVERFOLDER --keep N [--name MANIFEST]\n"
    "      removes the objects that neither MANIFEST nor the N newest publications name,\n"
    "      and the older publications' lists\n"
    "  vxpublish renew SERVERFOLDER --key KEYFILE [--expires DAYS] [--name MANIFEST]\n"
    "      signs the current list again with a new sequence and expiry (default 30 days),\n"
    "      nothing else changed; for a scheduled task\n"
    "  vxpublish check URL --pubkey KEY [--scope NAME] [--mirror URL]... [--name MANIFEST]\n"
    "                 [--proxy HOST:PORT|none] [--ca-file PEM]\n"
    "      fetches the list and every object as the desks do and reports each; exits 1\n"
    "      naming every fault a desk would refuse. KEY: the PUBLICKEY= value or a PEM file\n";

}  // namespace

// Both slashes count as an ending on either platform, so a folder given as "srv/" does not get a
// second separator.
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + kSeparator + name;
}

// Each failure writes its own message here, so callers just return 1 on nullopt.
std::optional<SigningKey> LoadKey(const std::string& path, std::ostream& err) {
  const auto pem = ReadWholeFile(path);
  if (!pem) {
    err << "vxpublish: cannot read the key file " << path << "\n";
    return std::nullopt;
  }
  if (pem->size() > kMaxKeyFileBytes) {
    err << "vxpublish: " << path << " is too large for a key file\n";
    return std::nullopt;
  }
  std::string error;
  auto key = SigningKey::FromPem(*pem, error);
  if (!key) err << "vxpublish: " << path << ": " << error << "\n";
  return key;
}

// Accepts decimal digits only: no sign, no space, no empty text. `value` is overwritten while the
// digits are read, so it is meaningful only after true. `max` must be at least 9, since max -
// digit is unsigned and would wrap below that.
bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  // UINT64_MAX has 20 digits, so longer text is refused outright, even when it is only leading
  // zeros that make it long.
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit > max without computing it, so nothing overflows. With max 100,
    // "100" passes its last digit because 10 > (100 - 0) / 10 is false, while "101" fails because
    // 10 > (100 - 1) / 10 = 9.
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

namespace {

// The folder's current manifest's sequence, when there is a readable one.
std::optional<std::uint64_t> PreviousSequence(const std::string& path, std::ostream& err) {
  // A missing manifest is normal for a first publication and gets no warning. After an unreadable
  // one, RunSign has only the kept publications to tell it how high the sequence already is.
  if (!FileExists(path)) return std::nullopt;
  const auto bytes = ReadWholeFile(path);
  const ManifestParse parsed = bytes ? ParseManifest(*bytes) : ManifestParse{};
  if (!bytes || !parsed.Ok()) {
    err << "vxpublish: warning: the existing " << path << " cannot be read ("
        << (bytes ? parsed.Detail : std::string("read error"))
        << "); its sequence is not taken into account\n";
    return std::nullopt;
  }
  return parsed.Value.Sequence;
}

// An object's name: 64 lower-case hex digits, nothing else.
bool ParseDigestName(const std::string& name) {
  // The ".tmp" copies StoreObjects makes are 68 characters long and so do not match, which keeps
  // prune away from them.
  return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// One published file: its line and where its bytes are.
struct Listed {
  // RunSign copies this into the manifest. What is added to the manifest's entries later does not
  // come back here; StoreObjects needs only the size and digest.
  ManifestEntry Entry;
  std::string FullPath;
};

// The folders and files of a server folder that are vxpublish's own and so
// never published: the objects, the kept publications, the list and the
// temporary copies of it (and the second file format 1 used).
bool IsOwnPath(const std::string& manifestName, const std::string& relative) {
  // The whole path is compared in its request form, so only names at the top of the server folder
  // match; a file under sub/objects is published like any other.
  const std::string path = ManifestRequestPath(relative);
  const std::string own[] = {kObjectsFolder,
                             kPublicationsFolder,
                             ManifestRequestPath(manifestName),
                             ManifestRequestPath(manifestName + ".tmp"),
                             ManifestRequestPath(manifestName + ".sig"),
                             ManifestRequestPath(manifestName + ".sig.tmp")};
  return std::find(std::begin(own), std::end(own), path) != std::end(own);
}

// The files of the folder as list lines; false after a message.
bool CollectEntries(const SignRequest& request, std::vector<Listed>& listed, std::ostream& err) {
  // Without this filter each sign would list the objects and manifests of earlier ones as files to
  // publish.
  const auto skip = [&](const std::string& relative) { return IsOwnPath(request.ManifestName, relative); };
  std::vector<ServerFile> files;
  std::string error;
  if (!ListServerFolder(request.Folder, skip, files, error)) {
    err << "vxpublish: " << error << "\n";
    return false;
  }
  // Request paths are not the names on disk: Setup.exe and setup.exe can lie side by side on a
  // case-sensitive disk but are requested as one path, and the list could not say whose bytes are
  // meant.
  std::map<std::string, std::string> seen;  // request path -> name
  for (const ServerFile& file : files) {
    ManifestEntry entry;
    entry.Path = ManifestRequestPath(file.Relative);
    if (const auto [it, added] = seen.emplace(entry.Path, file.Relative); !added) {
      err << "vxpublish: " << it->second << " and " << file.Relative << " are both requested as "
          << entry.Path << "; keep one of them\n";
      return false;
    }
    // Only a warning, since a server that ignores case still finds the file.
    if (std::any_of(file.Relative.begin(), file.Relative.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
      err << "vxpublish: warning: " << file.Relative << " is requested as " << entry.Path
          << "; a case-sensitive server will not find it under that name\n";
    }
    if (!ManifestTimeInRange(file.LastWrite)) {
      err << "vxpublish: " << file.Relative << " has a last-write time outside the years 1601 to 9999\n";
      return false;
    }
    // The digest becomes the object's name. StoreObjects hands it and the size to CopyVerified, so
    // a file that changes after this point stops the sign instead of being stored under the wrong
    // name.
    const auto digest = HashServerFile(file, error);
    if (!digest) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    entry.Size = file.Size;
    // The integer division drops the fraction of a second: a file written at 12.7 seconds is
    // listed at 12.
    entry.LastWrite = file.LastWrite / kTicksPerSecond * kTicksPerSecond;
    entry.Digest = *digest;
    listed.push_back({std::move(entry), file.FullPath});
  }
  return true;
}

// Puts every listed file's bytes under objects/ by their SHA-256. An object
// already there is never rewritten: a desk holding an older list may be
// fetching it. A new one is copied under a temporary name, checked, and
// then renamed, so objects/HASH is always whole. Counts the new ones.
bool StoreObjects(const std::string& folder, const std::vector<Listed>& listed, std::size_t& added,
                  std::ostream& err) {
  const std::string objects = Join(folder, kObjectsFolder);
  if (!CreateFolders(objects)) {
    err << "vxpublish: cannot create " << objects << "\n";
    return false;
  }
  added = 0;
  for (const Listed& file : listed) {
    const std::string object = Join(objects, DigestHex(file.Entry.Digest));
    // Files with equal bytes share one object: the second file finds the first one's here and is
    // passed over, so `added` counts objects, not files. An object already there is recognised by
    // its size; its bytes are not read again.
    if (const auto facts = LookUpPath(object)) {
      if (!facts->Folder && facts->Size == file.Entry.Size) continue;
      err << "vxpublish: " << object << " is not the object of " << file.FullPath
          << " (another size, or a folder); remove it and sign again\n";
      return false;
    }
    const std::string temporary = object + ".tmp";
    // Clears a copy left by a run that stopped between copying and renaming.
    DeleteFileIfPresent(temporary);
    std::string error;
    if (!CopyVerified(file.FullPath, temporary, file.Entry.Size, file.Entry.Digest, error)) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    // A failed rename is no error when the object exists by now, for example put there by another
    // sign run, since its name stands for the same bytes. The temporary copy is then removed and
    // not counted as new.
    if (!RenameFile(temporary, object)) {
      DeleteFileAt(temporary);
      if (!FileExists(object)) {
        err << "vxpublish: cannot put " << object << " in place\n";
        return false;
      }
    } else {
      ++added;
    }
  }
  return true;
}

}  // namespace

// The map is ordered by sequence, so rbegin() is the newest publication; RunSign and RunPrune both
// depend on that.
std::map<std::uint64_t, std::string> KeptPublications(const std::string& folder) {
  std::map<std::uint64_t, std::string> kept;
  const std::string publications = Join(folder, kPublicationsFolder);
  const std::string suffix = kPublicationSuffix;
  for (const std::string& name : FileNamesIn(publications)) {
    // The name must be longer than the suffix, or there would be no digits left to parse. The
    // temporary copies of ReplaceAtomically end in ".tmp" and drop out here too.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::uint64_t sequence = 0;
    const std::string digits = name.substr(0, name.size() - suffix.size());
    // Writing the number back refuses leading zeros: "007" parses as 7, but to_string gives "7".
    // Without this, two files could claim one sequence.
    if (ParseNumber(digits, UINT64_MAX, sequence) && std::to_string(sequence) == digits)
      kept[sequence] = Join(publications, name);
  }
  return kept;
}

// The bytes go to a temporary file beside `path`, and only the move touches `path` itself, so a
// write that fails halfway does not leave a cut-off manifest under the name that desks request.
bool ReplaceAtomically(const std::string& path, const std::string& bytes, std::ostream& err) {
  const std::string temporary = path + ".tmp";
  if (WriteWholeFile(temporary, bytes) && MoveReplacing(temporary, path)) return true;
  DeleteFileAt(temporary);
  err << "vxpublish: cannot write " << path << "\n";
  return false;
}

// Returns the list's full text, body plus signature line, after treating it as a reader would:
// parse it, compare it, verify it. It works in memory only, so a failure here leaves the folder's
// lists as they were.
std::optional<std::string> SignChecked(const Manifest& list, const SigningKey& key, std::ostream& err) {
  const std::string body = WriteManifest(list);
  std::string error;
  const auto signature = key.Sign(body, error);
  if (!signature) {
    err << "vxpublish: " << error << "\n";
    return std::nullopt;
  }
  // The signature covers the body alone, so its line is appended afterwards and the verification
  // below is given `body`, not `text`.
  std::string text = body + SignatureLine(*signature);
  const ManifestParse check = ParseManifest(text);
  if (!check.Ok()) {
    err << "vxpublish: the manifest would not be accepted: " << check.Detail << "; nothing written\n";
    return std::nullopt;
  }
  // A value that parses but changes on the way through the writer or the parser would mean
  // something else to a desk than to the signer; it shows up here as a different body.
  if (WriteManifest(check.Value) != body) {
    err << "vxpublish: the manifest does not read back as the list signed; nothing written\n";
    return std::nullopt;
  }
  // The signature is the one parsed from the text, so this also proves that its line was written
  // and read correctly.
  if (VerifyEcdsaP256Sha256(key.Public(), check.Signature, body) != SignatureCheck::Valid) {
    err << "vxpublish: the signature does not verify with the key's own public point (a damaged key file?)\n";
    return std::nullopt;
  }
  return text;
}

// Returns the path of the kept copy, or nullopt after a message.
std::optional<std::string> KeepAndPutInPlace(const std::string& folder, const std::string& manifestPath,
                                             std::uint64_t sequence, const std::string& text,
                                             std::ostream& err) {
  const std::string publications = Join(folder, kPublicationsFolder);
  if (!CreateFolders(publications)) {
    err << "vxpublish: cannot create " << publications << "\n";
    return std::nullopt;
  }
  std::string keptPath = Join(publications, std::to_string(sequence) + kPublicationSuffix);
  // The kept copy goes first, and || stops at a failure. If only the second write fails, the
  // sequence is still on record among the publications, and a later sign without --sequence goes
  // above it instead of using it again.
  if (!ReplaceAtomically(keptPath, text, err) || !ReplaceAtomically(manifestPath, text, err))
    return std::nullopt;
  return keptPath;
}

// Each step makes room for two decimal digits: 2024-03-05 07:08:09 goes through 2024, 202403 and
// 20240305 to 20240305070809. Month to second stay below 100, so numeric order is time order. The
// cast comes first because 14 digits do not fit in 32 bits.
std::uint64_t SequenceFromTime(FileTime nowUtc) {
  const CivilTime c = FileTimeToCivil(nowUtc);
  return ((((static_cast<std::uint64_t>(c.Year) * 100 + c.Month) * 100 + c.Day) * 100 + c.Hour) * 100 +
          c.Minute) *
             100 +
         c.Second;
}

std::uint64_t DefaultSequence(FileTime nowUtc, std::optional<std::uint64_t> previous) {
  const std::uint64_t fromTime = SequenceFromTime(nowUtc);
  // With a previous 20240305070809 and the clock at that second or earlier, the result is
  // 20240305070810. It need not be a real time, as 60 in the seconds shows; it only has to rise.
  // The UINT64_MAX test keeps + 1 from wrapping to 0.
  if (previous && *previous >= fromTime && *previous < UINT64_MAX) return *previous + 1;
  return fromTime;
}

// The PUBLICKEY= line is printed last, once the file is written, so a public key that was printed
// has its private key on disk.
int RunKeygen(const std::string& keyPath, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto key = SigningKey::Generate(error);
  if (!key) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  const std::string pem = key->Pem();
  // What is written must read back as the same key.
  const auto reread = SigningKey::FromPem(pem, error);
  if (pem.empty() || !reread || !(reread->Public() == key->Public())) {
    err << "vxpublish: the new key does not read back (" << error << ")\n";
    return 1;
  }
  if (!WriteNewPrivateFile(keyPath, pem, error)) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  out << PublicKeySettingLine(key->Public()) << "\n";
  return 0;
}

// Gives the same line keygen printed, worked out again from the private key file.
int RunPublicKey(const std::string& keyPath, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(keyPath, err);
  if (!key) return 1;
  out << PublicKeySettingLine(key->Public()) << "\n";
  return 0;
}

// What can refuse the list, from the key to the signature check, runs before StoreObjects, so a
// refused sign leaves the served manifest as it was. The manifest is filled in step by step and
// must be complete before SignChecked, since its exact text is what gets signed.
int RunSign(const SignRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(request.KeyPath, err);
  if (!key) return 1;
  const std::string manifestPath = Join(request.Folder, request.ManifestName);

  Manifest manifest;
  manifest.Format = kSignedManifestVersion;
  // Only the default is lowered here; a --scope value goes to ManifestScopeName as given.
  manifest.Scope =
      ManifestScopeName(request.Scope ? *request.Scope : LowerCase(FolderOwnName(request.Folder)));
  if (manifest.Scope.empty()) {
    err << "vxpublish: "
        << (request.Scope ? "--scope takes a folder name without \"/\" or \"\\\""
                          : "the folder has no name of its own to use as its scope; give --scope")
        << "\n";
    return 1;
  }
  auto previous = PreviousSequence(manifestPath, err);
  const auto kept = KeptPublications(request.Folder);
  // The kept lists count too, because the manifest may be missing, unreadable or under another
  // --name. The higher sequence wins: with the manifest at 5 and the newest kept list at 8,
  // `previous` is 8.
  if (!kept.empty() && (!previous || *previous < kept.rbegin()->first)) previous = kept.rbegin()->first;
  if (request.Sequence) {
    // An equal sequence passes, and KeepAndPutInPlace then replaces the kept list of that number.
    if (previous && *request.Sequence < *previous) {
      err << "vxpublish: sequence " << *request.Sequence << " is lower than the current manifest's "
          << *previous << ": every updater that accepted that one would refuse this\n";
      return 1;
    }
    manifest.Sequence = *request.Sequence;
  } else {
    manifest.Sequence = DefaultSequence(nowUtc, previous);
  }
  std::vector<Listed> listed;
  if (!CollectEntries(request, listed, err)) return 1;
  for (const Listed& file : listed) manifest.Entries.push_back(file.Entry);
  const std::string rollout = AddRolloutLines(manifest, request.RolloutPercent, kept, err);
  PatchSummary patches;
  // Patches are part of the signed text, so they have to be settled before SignChecked.
  if (request.Patches) {
    std::vector<PatchSource> sources;
    // Pairs by index, so manifest.Entries must still be in the order of `listed`. The pointers
    // lead into the vector and would dangle if Entries grew before AddPatches returns.
    for (std::size_t i = 0; i < listed.size(); ++i)
      sources.push_back({&manifest.Entries[i], listed[i].FullPath});
    patches = AddPatches(Join(request.Folder, kObjectsFolder), kept, sources, err);
  }
  // ExpiresAt wins if both are set; RunCommandLine refuses that, but a direct caller could do it.
  // The sum is then cut to a whole second, like the file times.
  const FileTime expires = request.ExpiresAt
                               ? *request.ExpiresAt
                               : nowUtc + request.ExpiresDays.value_or(kDefaultExpiryDays) * kTicksPerDay;
  manifest.Expires = expires / kTicksPerSecond * kTicksPerSecond;
  if (!ManifestTimeInRange(manifest.Expires)) {
    err << "vxpublish: the expiry is outside the years 1601 to 9999\n";
    return 1;
  }
  // A time in the past given with --expires-at is still signed; the warning is the only sign of
  // it.
  if (manifest.Expires <= nowUtc) err << "vxpublish: warning: the manifest has already expired\n";

  const std::optional<std::string> text = SignChecked(manifest, *key, err);
  if (!text) return 1;
  // Objects first, the kept copy next, the list last: whoever reads the new
  // list finds every object it names.
  std::size_t added = 0;
  // A run that fails here leaves the objects it has already stored; the next sign finds them by
  // name and does not copy them again.
  if (!StoreObjects(request.Folder, listed, added, err)) return 1;
  const auto keptPath = KeepAndPutInPlace(request.Folder, manifestPath, manifest.Sequence, *text, err);
  if (!keptPath) return 1;
  out << "wrote " << manifestPath << " (" << manifest.Entries.size() << " files, sequence "
      << manifest.Sequence << ", expires " << FormatManifestTime(manifest.Expires) << ", scope "
      << manifest.Scope << (rollout.empty() ? "" : ", " + rollout) << "), " << added
      << " new objects, kept as " << *keptPath << "\n";
  if (patches.Made + patches.Listed > 0) {
    out << "patches: " << patches.Listed << " listed (" << patches.ListedBytes << " bytes), " << patches.Made
        << " made (" << patches.NotWorth << " not worth listing), " << patches.NewObjectBytes
        << " bytes of new patch objects\n";
  }
  return 0;
}

int RunPrune(const PruneRequest& request, std::ostream& out, std::ostream& err) {
  // Every list that may still be served must keep its objects: the current
  // one and the newest `Keep` kept publications. A list that cannot be read
  // stops the prune before anything is removed.
  std::set<std::string> needed;
  std::vector<std::string> readable;
  // Collects the object names of one list in `needed`, in the same hex form as the file names, so
  // the objects folder can be compared by name and an object shared by several lists is held once.
  const auto addList = [&](const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    const ManifestParse parsed = bytes ? ParseManifest(*bytes) : ManifestParse{};
    if (!bytes || !parsed.Ok()) {
      err << "vxpublish: " << path << " cannot be read ("
          << (bytes ? parsed.Detail : std::string("read error")) << "); nothing is removed\n";
      return false;
    }
    for (const ManifestEntry& entry : parsed.Value.Entries) {
      needed.insert(DigestHex(entry.Digest));
      // Patch objects lie in the same folder under their own digests; without this line they would
      // look unneeded and be removed.
      for (const ManifestPatch& patch : entry.Patches) needed.insert(DigestHex(patch.PatchDigest));
    }
    // StableEntries name objects as well, so leaving them out would remove files the list still
    // offers.
    for (const ManifestEntry& entry : parsed.Value.StableEntries) needed.insert(DigestHex(entry.Digest));
    return true;
  };
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  // The current list is added on its own and does not count toward Keep. A missing one is no
  // error; the kept lists then decide alone.
  if (FileExists(manifestPath) && !addList(manifestPath)) return 1;
  const auto kept = KeptPublications(request.Folder);
  std::vector<std::string> dropped;
  std::size_t keptCount = 0;
  // Goes from the highest sequence down. With lists 3, 5 and 8 and --keep 2, the objects of 8 and
  // 5 are needed and list 3 is dropped; its objects go only if no list that stays names them.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (keptCount < request.Keep) {
      if (!addList(it->second)) return 1;
      ++keptCount;
    } else {
      dropped.push_back(it->second);
    }
  }
  const std::string objects = Join(request.Folder, kObjectsFolder);
  std::size_t removed = 0;
  std::int64_t freed = 0;
  for (const std::string& name : FileNamesIn(objects)) {
    if (!ParseDigestName(name) || needed.count(name) != 0) continue;
    const std::string path = Join(objects, name);
    // The size is asked for before the delete, since afterwards there is nothing to ask. If the
    // lookup fails, the object is still removed and `freed` leaves it out.
    const auto facts = LookUpPath(path);
    if (!DeleteFileAt(path)) {
      err << "vxpublish: cannot remove " << path << "\n";
      return 1;
    }
    ++removed;
    if (facts) freed += facts->Size;
  }
  // The lists go after the objects. When an object cannot be removed, the run ends above with
  // these lists in place, and the next prune with the same --keep drops them again without having
  // to read them.
  for (const std::string& path : dropped) {
    if (!DeleteFileAt(path)) err << "vxpublish: warning: cannot remove " << path << "\n";
  }
  out << "removed " << removed << " objects (" << freed << " bytes) and " << dropped.size()
      << " older publication lists; kept " << keptCount << " publications and the objects of "
      << request.ManifestName << "\n";
  return 0;
}

namespace {

// A template because the usage lambda of RunCommandLine has no type name that could be written
// here. Its result, 2, is handed back as the exit code.
template <typename Usage>
int ParsePrune(const std::vector<std::string>& args, const Usage& usage, std::ostream& out,
               std::ostream& err) {
  PruneRequest request;
  std::vector<std::string> positional;
  bool keepGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only a leading "--" marks an option; "-x" is taken as a folder.
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg != "--keep" && arg != "--name") return usage("unknown option " + arg + " for prune");
    if (i + 1 >= args.size()) return usage(arg + " needs a value");
    // The value is taken whatever it looks like, even when it starts with "--", and a repeated
    // option overrides the earlier one.
    const std::string& value = args[++i];
    if (arg == "--name") {
      // Join puts this name directly behind the folder, so a slash in it would lead to another
      // folder.
      if (value.empty() || value.find_first_of("/\\") != std::string::npos)
        return usage("--name takes a file name in the server folder");
      request.ManifestName = value;
      continue;
    }
    std::uint64_t number = 0;
    if (!ParseNumber(value, 1000000, number) || number == 0)
      return usage("--keep takes the number of publications to keep, at least 1");
    request.Keep = static_cast<std::size_t>(number);
    keepGiven = true;
  }
  if (positional.size() != 1) return usage("prune takes one server folder");
  // PruneRequest has a default of 1, but the command line insists on a number, so a forgotten
  // --keep removes nothing.
  if (!keepGiven) return usage("prune needs --keep N");
  request.Folder = positional[0];
  return RunPrune(request, out, err);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, FileTime nowUtc, std::ostream& out,
                   std::ostream& err) {
  // Writes the problem and the whole usage text and gives exit code 2. An empty problem, as for a
  // call without arguments, prints the usage alone. The other parsers are handed this lambda so
  // that they can refuse a command line in the same way.
  const auto usage = [&](const std::string& problem) {
    if (!problem.empty()) err << "vxpublish: " << problem << "\n";
    err << kUsage << census::kCensusUsage;
    return 2;
  };
  if (args.empty()) return usage("");
  const std::string& command = args[0];
  if (command == "keygen") {
    // The "--" test keeps `keygen --key` from writing a private key to a file of that name.
    if (args.size() != 2 || args[1].rfind("--", 0) == 0) return usage("keygen takes the key file to write");
    return RunKeygen(args[1], out, err);
  }
  if (command == "prune") return ParsePrune(args, usage, out, err);
  if (command == "renew") return RunRenewCommandLine(args, nowUtc, usage, out, err);
  if (command == "check") return RunCheckCommandLine(args, nowUtc, usage, out, err);
  if (command == "status") return ParseStatus(args, nowUtc, out, err, usage);
  if (command == "census") return census::RunCensusCommandLine(args, usage, out, err);
  // Only sign and publickey get past this line, and they share the loop below.
  if (command != "sign" && command != "publickey") return usage("unknown command \"" + command + "\"");

  SignRequest request;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (command == "sign" && arg == "--no-patches") {
      request.Patches = false;
      continue;
    }
    // For publickey only --key is known, so sign's options are refused there instead of being
    // silently ignored.
    const bool known = arg == "--key" || (command == "sign" &&
                                          (arg == "--name" || arg == "--sequence" || arg == "--expires" ||
                                           arg == "--expires-at" || arg == "--scope" || arg == "--rollout"));
    if (!known) return usage("unknown option " + arg + " for " + command);
    if (i + 1 >= args.size()) return usage(arg + " needs a value");
    const std::string& value = args[++i];
    std::uint64_t number = 0;
    if (arg == "--key") {
      request.KeyPath = value;
    } else if (arg == "--name") {
      if (value.empty() || value.find_first_of("/\\") != std::string::npos) {
        return usage("--name takes a file name in the server folder");
      }
      request.ManifestName = value;
    } else if (arg == "--scope") {
      // Tested here so that a bad name is answered with the usage text, but kept as typed; RunSign
      // derives the scope from it again.
      if (ManifestScopeName(value).empty())
        return usage("--scope takes a folder name without \"/\" or \"\\\"");
      request.Scope = value;
    } else if (arg == "--rollout") {
      // 0 is a valid share and not the same as leaving the option out, which is why RolloutPercent
      // is optional.
      if (!ParseNumber(value, 100, number)) return usage("--rollout takes a share in percent from 0 to 100");
      request.RolloutPercent = static_cast<int>(number);
    } else if (arg == "--sequence") {
      if (!ParseNumber(value, UINT64_MAX, number)) return usage("--sequence takes a decimal number");
      request.Sequence = number;
    } else if (arg == "--expires") {
      // ParseNumber lets 0 through, so it is refused here. With at most 3650 days the cast to int
      // loses nothing.
      if (!ParseNumber(value, kMaxExpiryDays, number) || number == 0) {
        return usage("--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
      }
      request.ExpiresDays = static_cast<int>(number);
    } else {  // --expires-at
      // Reached by whatever `known` lets through and no branch above takes. A new option therefore
      // needs its own branch as well as its place in `known`, or its value is read as a time.
      request.ExpiresAt = ParseManifestTime(value);
      if (!request.ExpiresAt) return usage("--expires-at takes a UTC time YYYY-MM-DDTHH:MM:SSZ");
    }
  }
  if (request.KeyPath.empty()) return usage(command + " needs --key KEYFILE");
  if (command == "publickey") {
    if (!positional.empty()) return usage("publickey takes no folder");
    return RunPublicKey(request.KeyPath, out, err);
  }
  if (positional.size() != 1) return usage("sign takes one server folder");
  // Tested after the loop because the two options may come in either order.
  if (request.ExpiresDays && request.ExpiresAt) return usage("give --expires or --expires-at, not both");
  request.Folder = positional[0];
  return RunSign(request, nowUtc, out, err);
}

}  // namespace vx::publish
