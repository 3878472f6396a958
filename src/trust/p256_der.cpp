/*
 * Converts P-256 public keys and ECDSA signatures between DER bytes and fixed 32-byte arrays. A
 * key's path runs from base64 through the nested SEQUENCEs and the BIT STRING down to the 65-byte
 * point; encoding builds the same nesting from the inside out. A signature is two INTEGERs of
 * varying length, widened to 32 bytes when read. Each reader is checked for leftover bytes, and
 * the first problem ends the parse with an error kind and a text.
 */
#include "trust/p256_der.h"

#include <algorithm>

#include "sys/base64.h"
#include "trust/der_reader.h"

namespace vx {
namespace {

// The view borrows the array's bytes, so it must not outlive `v`.
std::string_view AsText(const P256Scalar& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

// The magnitude must be at most 32 bytes, or the copy would start before the array. A 31-byte one
// starts at out[1] and leaves out[0] zero, which keeps the big-endian value.
void CopyRightAligned(std::string_view magnitude, P256Scalar& out) {
  out.fill(0);
  std::copy(magnitude.begin(), magnitude.end(), out.end() - magnitude.size());
}

P256Result<P256Scalar> ReadScalar(der::Reader& reader, const char* name) {
  const auto content = reader.Read(der::kInteger);
  if (!content)
    return Fail(P256Error::Malformed, std::string("signature: ") + name + " is not a DER INTEGER");
  // The length is judged on the magnitude, not on the content: a 32-byte value whose top bit is
  // set needs a leading 00 in DER, so its valid content is 33 bytes.
  const auto magnitude = der::UnsignedIntegerMagnitude(*content);
  if (!magnitude) {
    return Fail(P256Error::Malformed,
                std::string("signature: ") + name + " is negative or not minimally encoded");
  }
  if (magnitude->empty() || magnitude->size() > kP256Bytes)
    return Fail(P256Error::OutOfRange, std::string("signature: ") + name + " is out of range for P-256");
  P256Scalar out;
  CopyRightAligned(*magnitude, out);
  return out;
}

}  // namespace

std::string to_string(P256Error error) {
  switch (error) {
    case P256Error::NotBase64:
      return "not base64";
    case P256Error::Malformed:
      return "malformed";
    case P256Error::Unsupported:
      return "unsupported";
    case P256Error::OutOfRange:
      return "out of range";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

std::string UncompressedPoint(const P256PublicKey& key) {
  std::string point(1, '\x04');
  point += AsText(key.X);
  point += AsText(key.Y);
  return point;
}

P256Result<P256PublicKey> ParseUncompressedPoint(std::string_view point) {
  // Tested before the length, since a compressed point is also too short and would otherwise be
  // reported as Malformed, without the hint on how to write the key.
  if (!point.empty() && (point[0] == '\x02' || point[0] == '\x03')) {
    return Fail(P256Error::Unsupported,
                "public key: compressed points are not supported (write the key with openssl pkey -pubout)");
  }
  // 1 + 2 * 32 = 65 bytes. The length comes first, so an empty point never reaches point[0].
  if (point.size() != 1 + 2 * kP256Bytes || point[0] != '\x04')
    return Fail(P256Error::Malformed, "public key: not an uncompressed P-256 point");
  P256PublicKey key;
  // X is bytes 1 to 32 of the point, Y bytes 33 to 64.
  std::copy_n(point.begin() + 1, kP256Bytes, key.X.begin());
  std::copy_n(point.begin() + 1 + kP256Bytes, kP256Bytes, key.Y.begin());
  return key;
}

P256Result<P256PublicKey> ParseP256PublicKeyInfo(std::string_view der) {
  constexpr const char* kNotKeyInfo = "public key: not a DER SubjectPublicKeyInfo";
  der::Reader outer(der);
  const auto info = outer.Read(der::kSequence);
  if (!info || !outer.AtEnd()) return Fail(P256Error::Malformed, kNotKeyInfo);
  der::Reader fields(*info);
  const auto algorithm = fields.Read(der::kSequence);
  const auto bits = fields.Read(der::kBitString);
  if (!algorithm || !bits || !fields.AtEnd()) return Fail(P256Error::Malformed, kNotKeyInfo);
  der::Reader algorithmFields(*algorithm);
  // The key type is settled before the curve is read, so a key of another algorithm is reported as
  // such and not as a curve problem.
  const auto type = algorithmFields.Read(der::kObjectId);
  if (!type || *type != kOidEcPublicKey)
    return Fail(P256Error::Unsupported, "public key: not an elliptic-curve key (ECDSA P-256 is required)");
  const auto curve = algorithmFields.Read(der::kObjectId);
  // A curve spelled out by its parameters is a SEQUENCE here instead of an object identifier, so
  // this read fails on it.
  if (!curve || !algorithmFields.AtEnd()) {
    return Fail(P256Error::Unsupported,
                "public key: the curve is not given by name (ECDSA P-256 is required)");
  }
  if (*curve != kOidPrime256v1)
    return Fail(P256Error::Unsupported, "public key: the curve is not P-256 (prime256v1)");
  // A BIT STRING starts with its count of unused bits, 0 for a point.
  if (bits->empty() || (*bits)[0] != 0) return Fail(P256Error::Malformed, "public key: malformed BIT STRING");
  // Drops the unused-bits byte; what is left must be exactly the 65-byte point.
  return ParseUncompressedPoint(bits->substr(1));
}

P256Result<P256PublicKey> ParseP256PublicKeyBase64(std::string_view base64) {
  const auto der = DecodeBase64(base64);
  if (!der.Ok()) {
    return Fail(P256Error::NotBase64,
                "public key: not one line of base64 (openssl pkey -pubout -outform DER | base64 -w0)");
  }
  return ParseP256PublicKeyInfo(der.Value());
}

std::string EncodeP256PublicKeyInfo(const P256PublicKey& key) {
  const std::string algorithm =
      der::Element(der::kSequence, der::Element(der::kObjectId, kOidEcPublicKey) +
                                       der::Element(der::kObjectId, kOidPrime256v1));
  // The zero byte is the unused-bits count that the parser checks and strips, so the content is 1
  // + 65 = 66 bytes.
  const std::string bits = der::Element(der::kBitString, std::string(1, '\0') + UncompressedPoint(key));
  return der::Element(der::kSequence, algorithm + bits);
}

P256Result<EcdsaP256Signature> ParseEcdsaP256Signature(std::string_view der) {
  der::Reader outer(der);
  const auto body = outer.Read(der::kSequence);
  if (!body) return Fail(P256Error::Malformed, "signature: not a DER ECDSA signature");
  if (!outer.AtEnd()) return Fail(P256Error::Malformed, "signature: bytes follow the DER signature");
  der::Reader fields(*body);
  // Both reads advance the same reader, so r must be taken before s.
  const auto r = ReadScalar(fields, "r");
  if (!r.Ok()) return r.AsFailure();
  const auto s = ReadScalar(fields, "s");
  if (!s.Ok()) return s.AsFailure();
  if (!fields.AtEnd()) return Fail(P256Error::Malformed, "signature: extra fields after r and s");
  return EcdsaP256Signature{r.Value(), s.Value()};
}

std::string EncodeEcdsaP256Signature(const EcdsaP256Signature& signature) {
  return der::Element(der::kSequence,
                      der::UnsignedInteger(AsText(signature.R)) + der::UnsignedInteger(AsText(signature.S)));
}

}  // namespace vx
