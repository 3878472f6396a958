#pragma once
// The DER forms of ECDSA P-256 public keys and signatures, as OpenSSL writes
// them: a SubjectPublicKeyInfo (`openssl pkey -pubout -outform DER`) and an
// ECDSA-Sig-Value SEQUENCE { r INTEGER, s INTEGER } (`openssl dgst -sign`).
// Parsing is strict: exactly one canonical encoding is accepted for each
// key and signature, so Encode(Parse(x)) == x whenever Parse succeeds.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/result.h"

namespace vx {

inline constexpr std::size_t kP256Bytes = 32;
using P256Scalar = std::array<std::uint8_t, kP256Bytes>;  // big-endian

// An uncompressed curve point. Whether it lies on the curve is left to the
// crypto library that imports it.
struct P256PublicKey {
  P256Scalar X{};
  P256Scalar Y{};
  bool operator==(const P256PublicKey&) const = default;
};

// r and s left-padded to 32 bytes: the raw form CNG signs and verifies.
struct EcdsaP256Signature {
  P256Scalar R{};
  P256Scalar S{};
  bool operator==(const EcdsaP256Signature&) const = default;
};

// The contents of the two object identifiers of a P-256 key's algorithm.
inline constexpr std::string_view kOidEcPublicKey{"\x2A\x86\x48\xCE\x3D\x02\x01", 7};
inline constexpr std::string_view kOidPrime256v1{"\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8};

// What is wrong with a key or signature; the detail says it in words.
enum class P256Error {
  NotBase64,    // the settings form is not strict base64
  Malformed,    // not the DER form, or bytes before or after it
  Unsupported,  // another algorithm or curve, or a compressed point
  OutOfRange,   // r or s zero or longer than 32 bytes
};
std::string to_string(P256Error error);

template <typename T>
using P256Result = Result<T, P256Error>;

P256Result<P256PublicKey> ParseP256PublicKeyInfo(std::string_view der);
std::string EncodeP256PublicKeyInfo(const P256PublicKey& key);
// The settings form: the base64 of the DER above, as `openssl pkey -pubout
// -outform DER | base64 -w0` prints it (strict base64, see sys/base64.h).
P256Result<P256PublicKey> ParseP256PublicKeyBase64(std::string_view base64);

// r and s must be positive and at most 32 bytes; trailing bytes are refused.
P256Result<EcdsaP256Signature> ParseEcdsaP256Signature(std::string_view der);
std::string EncodeEcdsaP256Signature(const EcdsaP256Signature& signature);

// The 0x04 || X || Y point form used inside the key encodings.
std::string UncompressedPoint(const P256PublicKey& key);
P256Result<P256PublicKey> ParseUncompressedPoint(std::string_view point);

}  // namespace vx
