#include "trust/p256_der.h"

#include <algorithm>

#include "trust/base64.h"
#include "trust/der_reader.h"

namespace vx {
namespace {

std::string_view AsText(const P256Scalar& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

void CopyRightAligned(std::string_view magnitude, P256Scalar& out) {
  out.fill(0);
  std::copy(magnitude.begin(), magnitude.end(), out.end() - magnitude.size());
}

bool ReadScalar(der::Reader& reader, P256Scalar& out, const char* name, std::string& error) {
  const auto content = reader.Read(der::kInteger);
  if (!content) {
    error = std::string("signature: ") + name + " is not a DER INTEGER";
    return false;
  }
  const auto magnitude = der::UnsignedIntegerMagnitude(*content);
  if (!magnitude) {
    error = std::string("signature: ") + name + " is negative or not minimally encoded";
    return false;
  }
  if (magnitude->empty() || magnitude->size() > kP256Bytes) {
    error = std::string("signature: ") + name + " is out of range for P-256";
    return false;
  }
  CopyRightAligned(*magnitude, out);
  return true;
}

}  // namespace

std::string UncompressedPoint(const P256PublicKey& key) {
  std::string point(1, '\x04');
  point += AsText(key.X);
  point += AsText(key.Y);
  return point;
}

std::optional<P256PublicKey> ParseUncompressedPoint(std::string_view point, std::string& error) {
  if (!point.empty() && (point[0] == '\x02' || point[0] == '\x03')) {
    error = "public key: compressed points are not supported (write the key with openssl pkey -pubout)";
    return std::nullopt;
  }
  if (point.size() != 1 + 2 * kP256Bytes || point[0] != '\x04') {
    error = "public key: not an uncompressed P-256 point";
    return std::nullopt;
  }
  P256PublicKey key;
  std::copy_n(point.begin() + 1, kP256Bytes, key.X.begin());
  std::copy_n(point.begin() + 1 + kP256Bytes, kP256Bytes, key.Y.begin());
  return key;
}

std::optional<P256PublicKey> ParseP256PublicKeyInfo(std::string_view der, std::string& error) {
  der::Reader outer(der);
  const auto info = outer.Read(der::kSequence);
  if (!info || !outer.AtEnd()) {
    error = "public key: not a DER SubjectPublicKeyInfo";
    return std::nullopt;
  }
  der::Reader fields(*info);
  const auto algorithm = fields.Read(der::kSequence);
  const auto bits = fields.Read(der::kBitString);
  if (!algorithm || !bits || !fields.AtEnd()) {
    error = "public key: not a DER SubjectPublicKeyInfo";
    return std::nullopt;
  }
  der::Reader algorithmFields(*algorithm);
  const auto type = algorithmFields.Read(der::kObjectId);
  if (!type || *type != kOidEcPublicKey) {
    error = "public key: not an elliptic-curve key (ECDSA P-256 is required)";
    return std::nullopt;
  }
  const auto curve = algorithmFields.Read(der::kObjectId);
  if (!curve || !algorithmFields.AtEnd()) {
    error = "public key: the curve is not given by name (ECDSA P-256 is required)";
    return std::nullopt;
  }
  if (*curve != kOidPrime256v1) {
    error = "public key: the curve is not P-256 (prime256v1)";
    return std::nullopt;
  }
  // A BIT STRING starts with its count of unused bits, 0 for a point.
  if (bits->empty() || (*bits)[0] != 0) {
    error = "public key: malformed BIT STRING";
    return std::nullopt;
  }
  return ParseUncompressedPoint(bits->substr(1), error);
}

std::optional<P256PublicKey> ParseP256PublicKeyBase64(std::string_view base64, std::string& error) {
  const auto der = DecodeBase64(base64);
  if (!der) {
    error = "public key: not one line of base64 (openssl pkey -pubout -outform DER | base64 -w0)";
    return std::nullopt;
  }
  return ParseP256PublicKeyInfo(*der, error);
}

std::string EncodeP256PublicKeyInfo(const P256PublicKey& key) {
  const std::string algorithm =
      der::Element(der::kSequence, der::Element(der::kObjectId, kOidEcPublicKey) +
                                       der::Element(der::kObjectId, kOidPrime256v1));
  const std::string bits = der::Element(der::kBitString, std::string(1, '\0') + UncompressedPoint(key));
  return der::Element(der::kSequence, algorithm + bits);
}

std::optional<EcdsaP256Signature> ParseEcdsaP256Signature(std::string_view der, std::string& error) {
  der::Reader outer(der);
  const auto body = outer.Read(der::kSequence);
  if (!body) {
    error = "signature: not a DER ECDSA signature";
    return std::nullopt;
  }
  if (!outer.AtEnd()) {
    error = "signature: bytes follow the DER signature";
    return std::nullopt;
  }
  der::Reader fields(*body);
  EcdsaP256Signature signature;
  if (!ReadScalar(fields, signature.R, "r", error) || !ReadScalar(fields, signature.S, "s", error)) {
    return std::nullopt;
  }
  if (!fields.AtEnd()) {
    error = "signature: extra fields after r and s";
    return std::nullopt;
  }
  return signature;
}

std::string EncodeEcdsaP256Signature(const EcdsaP256Signature& signature) {
  return der::Element(der::kSequence,
                      der::UnsignedInteger(AsText(signature.R)) + der::UnsignedInteger(AsText(signature.S)));
}

}  // namespace vx
