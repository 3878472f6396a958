#include "commands.h"

#include <algorithm>
#include <map>

#include "trust/manifest.h"
#include "private_key_pem.h"
#include "server_folder.h"
#include "signing_key.h"
#include "trust/ecdsa_verify.h"
#include "sys/files.h"

namespace vx::publish {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
constexpr FileTime kTicksPerDay = 86400 * kTicksPerSecond;

const char kUsage[] =
    "usage:\n"
    "  vxpublish keygen KEYFILE\n"
    "      writes a new ECDSA P-256 private key (PKCS#8 PEM) and prints its PUBLICKEY= line\n"
    "  vxpublish publickey --key KEYFILE\n"
    "      prints the PUBLICKEY= line of an existing key\n"
    "  vxpublish sign SERVERFOLDER --key KEYFILE [--expires DAYS | --expires-at YYYY-MM-DDTHH:MM:SSZ]\n"
    "                [--sequence N] [--name MANIFEST]\n"
    "      writes SERVERFOLDER/MANIFEST (default vxupdate.manifest) and MANIFEST.sig;\n"
    "      expiry 30 days from now unless given; sequence the UTC time yyyymmddhhmmss\n";

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + kSeparator + name;
}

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

bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::ostream& err) {
  const std::string temporary = path + ".tmp";
  if (WriteWholeFile(temporary, bytes) && PutFileInPlace(temporary, path)) return true;
  DeleteFileAt(temporary);
  err << "vxpublish: cannot write " << path << "\n";
  return false;
}

// The folder's current manifest's sequence, when there is a readable one.
std::optional<std::uint64_t> PreviousSequence(const std::string& path, std::ostream& err) {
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

// The files of the folder as manifest entries; false after a message.
bool CollectEntries(const SignRequest& request, std::vector<ManifestEntry>& entries, std::ostream& err) {
  const std::string ownPaths[] = {ManifestRequestPath(request.ManifestName),
                                  ManifestRequestPath(request.ManifestName + ".sig"),
                                  ManifestRequestPath(request.ManifestName + ".tmp"),
                                  ManifestRequestPath(request.ManifestName + ".sig.tmp")};
  const auto skip = [&](const std::string& relative) {
    const std::string path = ManifestRequestPath(relative);
    return std::find(std::begin(ownPaths), std::end(ownPaths), path) != std::end(ownPaths);
  };
  std::vector<ServerFile> files;
  std::string error;
  if (!ListServerFolder(request.Folder, skip, files, error)) {
    err << "vxpublish: " << error << "\n";
    return false;
  }
  std::map<std::string, std::string> seen;  // request path -> name
  for (const ServerFile& file : files) {
    ManifestEntry entry;
    entry.Path = ManifestRequestPath(file.Relative);
    if (const auto [it, added] = seen.emplace(entry.Path, file.Relative); !added) {
      err << "vxpublish: " << it->second << " and " << file.Relative << " are both requested as "
          << entry.Path << "; keep one of them\n";
      return false;
    }
    if (std::any_of(file.Relative.begin(), file.Relative.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
      err << "vxpublish: warning: " << file.Relative << " is requested as " << entry.Path
          << "; a case-sensitive server will not find it under that name\n";
    }
    if (!ManifestTimeInRange(file.LastWrite)) {
      err << "vxpublish: " << file.Relative << " has a last-write time outside the years 1601 to 9999\n";
      return false;
    }
    const auto digest = HashServerFile(file, error);
    if (!digest) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    entry.Size = file.Size;
    entry.LastWrite = file.LastWrite / kTicksPerSecond * kTicksPerSecond;
    entry.Digest = *digest;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

std::uint64_t SequenceFromTime(FileTime nowUtc) {
  const CivilTime c = FileTimeToCivil(nowUtc);
  return ((((static_cast<std::uint64_t>(c.Year) * 100 + c.Month) * 100 + c.Day) * 100 + c.Hour) * 100 +
          c.Minute) *
             100 +
         c.Second;
}

std::uint64_t DefaultSequence(FileTime nowUtc, std::optional<std::uint64_t> previous) {
  const std::uint64_t fromTime = SequenceFromTime(nowUtc);
  if (previous && *previous >= fromTime && *previous < UINT64_MAX) return *previous + 1;
  return fromTime;
}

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

int RunPublicKey(const std::string& keyPath, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(keyPath, err);
  if (!key) return 1;
  out << PublicKeySettingLine(key->Public()) << "\n";
  return 0;
}

int RunSign(const SignRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(request.KeyPath, err);
  if (!key) return 1;
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  const std::string signaturePath = manifestPath + ".sig";

  Manifest manifest;
  const auto previous = PreviousSequence(manifestPath, err);
  if (request.Sequence) {
    if (previous && *request.Sequence < *previous) {
      err << "vxpublish: sequence " << *request.Sequence << " is lower than the current manifest's "
          << *previous << ": every updater that accepted that one would refuse this\n";
      return 1;
    }
    manifest.Sequence = *request.Sequence;
  } else {
    manifest.Sequence = DefaultSequence(nowUtc, previous);
  }
  if (!CollectEntries(request, manifest.Entries, err)) return 1;
  const FileTime expires = request.ExpiresAt
                               ? *request.ExpiresAt
                               : nowUtc + request.ExpiresDays.value_or(kDefaultExpiryDays) * kTicksPerDay;
  manifest.Expires = expires / kTicksPerSecond * kTicksPerSecond;
  if (!ManifestTimeInRange(manifest.Expires)) {
    err << "vxpublish: the expiry is outside the years 1601 to 9999\n";
    return 1;
  }
  if (manifest.Expires <= nowUtc) err << "vxpublish: warning: the manifest has already expired\n";

  const std::string text = WriteManifest(manifest);
  const ManifestParse check = ParseManifest(text);
  if (!check.Ok()) {
    err << "vxpublish: the manifest would not be accepted: " << check.Detail << "\n";
    return 1;
  }
  std::string error;
  const auto signature = key->Sign(text, error);
  if (!signature) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  if (VerifyEcdsaP256Sha256(key->Public(), *signature, text) != SignatureCheck::Valid) {
    err << "vxpublish: the signature does not verify with the key's own public point (a damaged key file?)\n";
    return 1;
  }
  if (!WriteOutput(manifestPath, text, err) || !WriteOutput(signaturePath, *signature, err)) return 1;
  out << "wrote " << manifestPath << " (" << manifest.Entries.size() << " files, sequence "
      << manifest.Sequence << ", expires " << FormatManifestTime(manifest.Expires) << ") and "
      << signaturePath << "\n";
  return 0;
}

int RunCommandLine(const std::vector<std::string>& args, FileTime nowUtc, std::ostream& out,
                   std::ostream& err) {
  const auto usage = [&](const std::string& problem) {
    if (!problem.empty()) err << "vxpublish: " << problem << "\n";
    err << kUsage;
    return 2;
  };
  if (args.empty()) return usage("");
  const std::string& command = args[0];
  if (command == "keygen") {
    if (args.size() != 2 || args[1].rfind("--", 0) == 0) return usage("keygen takes the key file to write");
    return RunKeygen(args[1], out, err);
  }
  if (command != "sign" && command != "publickey") return usage("unknown command \"" + command + "\"");

  SignRequest request;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    const bool known = arg == "--key" || (command == "sign" && (arg == "--name" || arg == "--sequence" ||
                                                                arg == "--expires" || arg == "--expires-at"));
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
    } else if (arg == "--sequence") {
      if (!ParseNumber(value, UINT64_MAX, number)) return usage("--sequence takes a decimal number");
      request.Sequence = number;
    } else if (arg == "--expires") {
      if (!ParseNumber(value, kMaxExpiryDays, number) || number == 0) {
        return usage("--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
      }
      request.ExpiresDays = static_cast<int>(number);
    } else {  // --expires-at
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
  if (request.ExpiresDays && request.ExpiresAt) return usage("give --expires or --expires-at, not both");
  request.Folder = positional[0];
  return RunSign(request, nowUtc, out, err);
}

}  // namespace vx::publish
