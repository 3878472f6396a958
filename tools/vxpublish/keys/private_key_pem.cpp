#include "keys/private_key_pem.h"

#include <algorithm>

#include "keys/pem_block.h"
#include "sys/base64.h"
#include "trust/der_reader.h"

namespace vx::publish {
namespace {

// The order n of the P-256 group: a private scalar must lie in [1, n-1].
constexpr P256Scalar kOrder = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                               0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// A private key's label and its DER bytes.
struct KeyBlock {
  std::string Label;
  std::string Body;  // decoded
};

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// The first block whose label is a private key; blocks before it (OpenSSL's
// "EC PARAMETERS") are skipped.
std::optional<KeyBlock> FindPrivateKeyBlock(std::string_view pem, std::string& error) {
  const auto block = FindPemBlock(pem, {"ENCRYPTED PRIVATE KEY", "PRIVATE KEY", "EC PRIVATE KEY"});
  if (!block) {
    error = "no \"-----BEGIN PRIVATE KEY-----\" block in the key file";
    return std::nullopt;
  }
  if (block->Label == "ENCRYPTED PRIVATE KEY") {
    error = "the key is encrypted; write a plain copy with: openssl pkey -in KEY -out PLAIN";
    return std::nullopt;
  }
  if (!block->Body) {
    error = "the key file has no \"" + block->EndLine + "\" line";
    return std::nullopt;
  }
  std::string base64;
  std::string_view body = *block->Body;
  while (!body.empty()) {
    const std::size_t lineEnd = body.find('\n');
    const std::string_view line = TrimLineEnd(body.substr(0, lineEnd));
    body = lineEnd == std::string_view::npos ? std::string_view() : body.substr(lineEnd + 1);
    if (line.find(':') != std::string_view::npos) {
      error = "the key is encrypted; write a plain copy with: openssl pkey -in KEY -out PLAIN";
      return std::nullopt;
    }
    base64 += line;
  }
  auto decoded = DecodeBase64(base64);
  if (!decoded.Ok()) {
    error = "the key file's " + block->Label + " block is not valid base64";
    return std::nullopt;
  }
  return KeyBlock{block->Label, std::move(decoded).Value()};
}

bool ReadSmallInteger(der::Reader& reader, int expected) {
  const auto content = reader.Read(der::kInteger);
  return content && content->size() == 1 && static_cast<int>((*content)[0]) == expected;
}

bool InRange(const P256Scalar& d) {
  const bool zero = std::all_of(d.begin(), d.end(), [](std::uint8_t b) { return b == 0; });
  return !zero && std::lexicographical_compare(d.begin(), d.end(), kOrder.begin(), kOrder.end());
}

// ECPrivateKey (RFC 5915). `curveKnown`: the curve was named outside it.
std::optional<P256PrivateKey> ParseEcPrivateKey(std::string_view der, bool curveKnown, std::string& error) {
  der::Reader outer(der);
  const auto body = outer.Read(der::kSequence);
  if (!body || !outer.AtEnd()) {
    error = "the key is not a DER ECPrivateKey";
    return std::nullopt;
  }
  der::Reader fields(*body);
  const auto secret = ReadSmallInteger(fields, 1) ? fields.Read(der::kOctetString) : std::nullopt;
  if (!secret || secret->empty() || secret->size() > kP256Bytes) {
    error = "the key is not a DER ECPrivateKey of a P-256 key";
    return std::nullopt;
  }
  P256PrivateKey key;
  std::copy(secret->begin(), secret->end(), key.D.end() - secret->size());
  if (const auto parameters = fields.Read(der::ContextTag(0))) {
    der::Reader curve(*parameters);
    const auto oid = curve.Read(der::kObjectId);
    if (!oid || *oid != kOidPrime256v1 || !curve.AtEnd()) {
      error = "the key is not on the P-256 curve (prime256v1)";
      return std::nullopt;
    }
    curveKnown = true;
  }
  if (const auto publicPart = fields.Read(der::ContextTag(1))) {
    der::Reader inner(*publicPart);
    const auto bits = inner.Read(der::kBitString);
    if (!bits || !inner.AtEnd() || bits->empty() || (*bits)[0] != 0) {
      error = "the key's public part is malformed";
      return std::nullopt;
    }
    const auto point = ParseUncompressedPoint(bits->substr(1));
    if (!point.Ok()) {
      error = point.Detail();
      return std::nullopt;
    }
    key.Public = point.Value();
  }
  if (!fields.AtEnd()) {
    error = "the key has unexpected fields";
    return std::nullopt;
  }
  if (!curveKnown) {
    error = "the key does not name its curve (P-256 is required)";
    return std::nullopt;
  }
  if (!InRange(key.D)) {
    error = "the key's private scalar is out of range";
    return std::nullopt;
  }
  return key;
}

std::optional<P256PrivateKey> ParsePkcs8(std::string_view der, std::string& error) {
  der::Reader outer(der);
  const auto body = outer.Read(der::kSequence);
  if (!body || !outer.AtEnd()) {
    error = "the key is not DER PKCS#8";
    return std::nullopt;
  }
  der::Reader fields(*body);
  const auto algorithm = ReadSmallInteger(fields, 0) ? fields.Read(der::kSequence) : std::nullopt;
  const auto secret = algorithm ? fields.Read(der::kOctetString) : std::nullopt;
  if (!secret) {
    error = "the key is not DER PKCS#8";
    return std::nullopt;
  }
  fields.Read(der::ContextTag(0));  // attributes, not used
  if (!fields.AtEnd()) {
    error = "the key has unexpected fields";
    return std::nullopt;
  }
  der::Reader algorithmFields(*algorithm);
  const auto type = algorithmFields.Read(der::kObjectId);
  if (!type || *type != kOidEcPublicKey) {
    error = "the key is not an elliptic-curve key (ECDSA P-256 is required)";
    return std::nullopt;
  }
  const auto curve = algorithmFields.Read(der::kObjectId);
  if (!curve || *curve != kOidPrime256v1 || !algorithmFields.AtEnd()) {
    error = "the key is not on the P-256 curve (prime256v1)";
    return std::nullopt;
  }
  return ParseEcPrivateKey(*secret, true, error);
}

std::string_view AsText(const P256Scalar& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

}  // namespace

std::optional<P256PrivateKey> ParsePrivateKeyPem(std::string_view pem, std::string& error) {
  const auto block = FindPrivateKeyBlock(pem, error);
  if (!block) return std::nullopt;
  return block->Label == "PRIVATE KEY" ? ParsePkcs8(block->Body, error)
                                       : ParseEcPrivateKey(block->Body, false, error);
}

std::string EncodePrivateKeyPem(const P256Scalar& d, const P256PublicKey& publicKey) {
  const std::string ecPrivateKey = der::Element(
      der::kSequence,
      der::Element(der::kInteger, std::string(1, '\x01')) + der::Element(der::kOctetString, AsText(d)) +
          der::Element(der::ContextTag(1),
                       der::Element(der::kBitString, std::string(1, '\0') + UncompressedPoint(publicKey))));
  const std::string algorithm =
      der::Element(der::kSequence, der::Element(der::kObjectId, kOidEcPublicKey) +
                                       der::Element(der::kObjectId, kOidPrime256v1));
  const std::string pkcs8 =
      der::Element(der::kSequence, der::Element(der::kInteger, std::string(1, '\0')) + algorithm +
                                       der::Element(der::kOctetString, ecPrivateKey));
  const std::string base64 = EncodeBase64(pkcs8);
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

std::string PublicKeySettingLine(const P256PublicKey& publicKey) {
  return "PUBLICKEY=" + EncodeBase64(EncodeP256PublicKeyInfo(publicKey));
}

}  // namespace vx::publish
