#pragma once
// The entry points of CNG's bcrypt.dll, loaded from the system folder the
// first time they are needed. The updater must still start on Windows XP,
// which has no bcrypt.dll: an import would stop the loader before main, so
// only the signed-manifest mode depends on it, and fails closed without it.
#include <windows.h>
// After <windows.h>, which it needs.
#include <bcrypt.h>

namespace vx {

struct BcryptApi {
  decltype(&::BCryptOpenAlgorithmProvider) OpenAlgorithmProvider;
  decltype(&::BCryptGetProperty) GetProperty;
  decltype(&::BCryptCreateHash) CreateHash;
  decltype(&::BCryptHashData) HashData;
  decltype(&::BCryptFinishHash) FinishHash;
  decltype(&::BCryptDestroyHash) DestroyHash;
  decltype(&::BCryptImportKeyPair) ImportKeyPair;
  decltype(&::BCryptExportKey) ExportKey;
  decltype(&::BCryptGenerateKeyPair) GenerateKeyPair;
  decltype(&::BCryptFinalizeKeyPair) FinalizeKeyPair;
  decltype(&::BCryptDestroyKey) DestroyKey;
  decltype(&::BCryptSignHash) SignHash;
  decltype(&::BCryptVerifySignature) VerifySignature;
};

// nullptr when bcrypt.dll or one of the entry points is missing. Loaded once
// per process and never unloaded; safe to call from any thread.
const BcryptApi* Bcrypt();

// An algorithm provider opened once per process and shared: CNG allows one
// algorithm handle to be used from several threads. nullptr when it cannot
// be opened.
BCRYPT_ALG_HANDLE SharedSha256Provider();
BCRYPT_ALG_HANDLE SharedEcdsaP256Provider();

// Release a hash or key object through the loaded entry points; nothing
// when bcrypt.dll is missing (then no such object was ever made).
void DestroyBcryptHash(BCRYPT_HASH_HANDLE hash);
void DestroyBcryptKey(BCRYPT_KEY_HANDLE key);

}  // namespace vx
