/*
 * Loads the private signing key, and reads a public key from whichever form it was given in. Both
 * refuse oversized files before parsing, and report failure as nullopt with a message.
 */
#include "keys/key_files.h"

#include "keys/pem_block.h"
#include "sys/files.h"
#include "sys/text_rules.h"

namespace vx::publish {
namespace {

// A key file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

}  // namespace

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
  // On failure `key` is empty and is returned as it is, after the message.
  auto key = SigningKey::FromPem(*pem, error);
  if (!key) err << "vxpublish: " << path << ": " << error << "\n";
  return key;
}

std::optional<P256PublicKey> ReadPublicKey(const std::string& given, std::string& error) {
  std::string text = given;
  // An existing file wins over reading the argument itself as key text.
  if (FileExists(given)) {
    const auto bytes = ReadWholeFile(given);
    if (!bytes || bytes->size() > kMaxKeyFileBytes) {
      error = "cannot read " + given + " as a key file";
      return std::nullopt;
    }
    text = *bytes;
  }
  // A private key will do as well, and only its public half is returned. Leaving out the start of
  // the marker lets it match "EC PRIVATE KEY" too.
  if (text.find("PRIVATE KEY-----") != std::string::npos) {
    auto key = SigningKey::FromPem(text, error);
    if (!key) return std::nullopt;
    return key->Public();
  }
  std::string base64;
  if (const auto block = FindPemBlock(text, {"PUBLIC KEY"})) {
    if (!block->Body) {
      error = "the PUBLIC KEY PEM has no END line";
      return std::nullopt;
    }
    for (char c : *block->Body)
      if (c != '\r' && c != '\n' && c != ' ' && c != '\t') base64 += c;
  } else {
    // Takes bare base64 or a PUBLICKEY= line. The second trim allows blanks after the equals sign,
    // as in "PUBLICKEY= MFkw...".
    base64 = TrimBytes(text, " \t\r\n");
    const std::string prefix = "PUBLICKEY=";
    if (base64.compare(0, prefix.size(), prefix) == 0)
      base64 = TrimBytes(base64.substr(prefix.size()), " \t");
  }
  const auto key = ParseP256PublicKeyBase64(base64);
  if (!key.Ok()) {
    error = "not a P-256 public key: " + key.Detail();
    return std::nullopt;
  }
  return key.Value();
}

}  // namespace vx::publish
