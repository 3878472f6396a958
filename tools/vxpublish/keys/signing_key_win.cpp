/*
 * Does the same key work through Windows CNG, but keeps the raw scalar d and the public point
 * instead of a live key handle. Generate exports a new key into these raw values, FromPem takes
 * them from the parsed PEM text, and Sign rebuilds a CNG blob from them on each call. Generate and
 * Sign both need the CNG functions and the shared ECDSA provider, and fail with a text when either
 * is absent.
 */
#include <algorithm>
#include <vector>

#include "keys/private_key_pem.h"
#include "keys/signing_key.h"
#include "trust/bcrypt_api_win.h"
#include "trust/crypto_handles_win.h"
#include "trust/sha256.h"

namespace vx::publish {
namespace {

// Writes the status as eight hex digits, such as "0xC000000D"; those ten characters and the
// terminator fit in code[16].
std::string Status(const std::string& what, NTSTATUS status) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return what + " (NTSTATUS " + code + ")";
}

// BCRYPT_ECCPRIVATE_BLOB: header, X, Y, d, each coordinate 32 bytes.
constexpr std::size_t kPrivateBlobSize = sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kP256Bytes;

}  // namespace

// The destructor wipes d with SecureZeroMemory, which the compiler may not drop as a dead store.
// Moving a SigningKey moves just the pointer to this struct, so no extra copy of d is left behind.
struct SigningKey::State {
  P256Scalar d{};
  P256PublicKey publicKey;
  ~State() { ::SecureZeroMemory(d.data(), d.size()); }
};

SigningKey::SigningKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

std::optional<SigningKey> SigningKey::Generate(std::string& error) {
  const BcryptApi* api = Bcrypt();
  const BCRYPT_ALG_HANDLE provider = SharedEcdsaP256Provider();
  if (api == nullptr || provider == nullptr) {
    error = "this system has no CNG ECDSA P-256 provider";
    return std::nullopt;
  }
  BCRYPT_KEY_HANDLE raw = nullptr;
  NTSTATUS status = api->GenerateKeyPair(provider, &raw, 256, 0);
  if (status != 0) {
    error = Status("cannot generate a P-256 key", status);
    return std::nullopt;
  }
  const ScopedBcryptKey key(raw);
  // CNG does not let a new key pair be used before it is finalized, so the export must follow. A
  // failure here skips the export and is reported by the shared check below.
  status = api->FinalizeKeyPair(key.Get(), 0);
  std::vector<UCHAR> blob(kPrivateBlobSize);
  ULONG written = 0;
  if (status == 0) {
    status = api->ExportKey(key.Get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                            static_cast<ULONG>(blob.size()), &written, 0);
  }
  // The copies below rely on fixed offsets, so a blob of any size other than 104 bytes (8 of
  // header, 3 * 32 of numbers) is refused.
  if (status != 0 || written != blob.size()) {
    error = Status("cannot export the new key", status);
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  // Past the 8-byte header, X is at byte 8, Y at 40 and d at 72.
  const UCHAR* at = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  std::copy_n(at, kP256Bytes, state->publicKey.X.begin());
  std::copy_n(at + kP256Bytes, kP256Bytes, state->publicKey.Y.begin());
  std::copy_n(at + 2 * kP256Bytes, kP256Bytes, state->d.begin());
  ::SecureZeroMemory(blob.data(), blob.size());
  return SigningKey(std::move(state));
}

std::optional<SigningKey> SigningKey::FromPem(std::string_view pem, std::string& error) {
  auto parsed = ParsePrivateKeyPem(pem, error);
  if (!parsed) return std::nullopt;
  // Sign needs X and Y for its blob and nothing here derives them from d, so a PEM file without
  // the public point is refused at load time.
  if (!parsed->Public) {
    error = "the key file lacks the public point; rewrite it with: openssl pkey -in KEY -out KEY2";
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->d = parsed->D;
  state->publicKey = *parsed->Public;
  ::SecureZeroMemory(parsed->D.data(), parsed->D.size());
  return SigningKey(std::move(state));
}

std::string SigningKey::Pem() const { return EncodePrivateKeyPem(state_->d, state_->publicKey); }

const P256PublicKey& SigningKey::Public() const { return state_->publicKey; }

std::optional<std::string> SigningKey::Sign(std::string_view message, std::string& error) const {
  const BcryptApi* api = Bcrypt();
  const BCRYPT_ALG_HANDLE provider = SharedEcdsaP256Provider();
  if (api == nullptr || provider == nullptr) {
    error = "this system has no CNG ECDSA P-256 provider";
    return std::nullopt;
  }
  // SignHash takes a finished digest rather than the message, so the SHA-256 step that
  // EVP_DigestSign does on the OpenSSL side is done separately here.
  const auto digest = Sha256Of(message);
  if (!digest) {
    error = "cannot hash the manifest";
    return std::nullopt;
  }
  std::vector<UCHAR> blob(kPrivateBlobSize);
  // The header gives the key type and the width of each number; X, Y and d must follow in that
  // order, the same layout Generate reads.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, static_cast<ULONG>(kP256Bytes)};
  std::copy_n(reinterpret_cast<const UCHAR*>(&header), sizeof header, blob.begin());
  UCHAR* at = blob.data() + sizeof header;
  std::copy(state_->publicKey.X.begin(), state_->publicKey.X.end(), at);
  std::copy(state_->publicKey.Y.begin(), state_->publicKey.Y.end(), at + kP256Bytes);
  std::copy(state_->d.begin(), state_->d.end(), at + 2 * kP256Bytes);
  BCRYPT_KEY_HANDLE raw = nullptr;
  // The blob now contains d, so it is wiped right after the import and before the status is
  // checked, which covers success and failure alike.
  NTSTATUS status = api->ImportKeyPair(provider, nullptr, BCRYPT_ECCPRIVATE_BLOB, &raw, blob.data(),
                                       static_cast<ULONG>(blob.size()), 0);
  ::SecureZeroMemory(blob.data(), blob.size());
  if (status != 0) {
    error = Status("CNG refused the private key", status);
    return std::nullopt;
  }
  const ScopedBcryptKey key(raw);
  EcdsaP256Signature signature;
  UCHAR rs[2 * kP256Bytes];
  ULONG written = 0;
  status = api->SignHash(key.Get(), nullptr, const_cast<PUCHAR>(digest->data()),
                         static_cast<ULONG>(digest->size()), rs, sizeof rs, &written, 0);
  // Exactly 64 bytes are expected, because r and s are taken as the two 32-byte halves.
  if (status != 0 || written != sizeof rs) {
    error = Status("cannot sign", status);
    return std::nullopt;
  }
  // CNG gives r || s; the signature file holds the DER form OpenSSL writes.
  std::copy_n(rs, kP256Bytes, signature.R.begin());
  std::copy_n(rs + kP256Bytes, kP256Bytes, signature.S.begin());
  return EncodeEcdsaP256Signature(signature);
}

}  // namespace vx::publish
