/*
 * Loads bcrypt.dll at run time and hands out its entry points and two shared algorithm providers.
 * Everything goes through Bcrypt(), which loads the table on first use; the providers are opened
 * from it in turn, and the two destroy functions release objects through it. A failure at any
 * stage shows up as nullptr, which callers must test before use.
 */
#include "trust/bcrypt_api_win.h"

#include <string>

namespace vx {
namespace {

template <typename Fn>
bool Resolve(HMODULE module, const char* name, Fn& out) {
  // GetProcAddress gives one generic function type; the step through void* allows the cast to the
  // entry point's own type.
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return out != nullptr;
}

bool LoadApi(BcryptApi& api) {
  // From the system folder by full path: a bcrypt.dll planted beside the
  // updater must never be the one that checks signatures.
  char folder[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, so a length from MAX_PATH up
  // means no usable path was written.
  if (length == 0 || length >= MAX_PATH) return false;
  const std::string path = std::string(folder, length) + "\\bcrypt.dll";
  const HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) return false;
  const bool all = Resolve(module, "BCryptOpenAlgorithmProvider", api.OpenAlgorithmProvider) &&
                   Resolve(module, "BCryptGetProperty", api.GetProperty) &&
                   Resolve(module, "BCryptCreateHash", api.CreateHash) &&
                   Resolve(module, "BCryptHashData", api.HashData) &&
                   Resolve(module, "BCryptFinishHash", api.FinishHash) &&
                   Resolve(module, "BCryptDestroyHash", api.DestroyHash) &&
                   Resolve(module, "BCryptImportKeyPair", api.ImportKeyPair) &&
                   Resolve(module, "BCryptExportKey", api.ExportKey) &&
                   Resolve(module, "BCryptGenerateKeyPair", api.GenerateKeyPair) &&
                   Resolve(module, "BCryptFinalizeKeyPair", api.FinalizeKeyPair) &&
                   Resolve(module, "BCryptDestroyKey", api.DestroyKey) &&
                   Resolve(module, "BCryptSignHash", api.SignHash) &&
                   Resolve(module, "BCryptVerifySignature", api.VerifySignature);
  // One missing entry point drops the module, and the pointers already resolved then dangle;
  // Bcrypt() returns nullptr in that case, so the half-filled table is not handed out.
  if (!all) ::FreeLibrary(module);
  return all;
}

BCRYPT_ALG_HANDLE OpenProvider(const wchar_t* algorithm) {
  const BcryptApi* api = Bcrypt();
  if (api == nullptr) return nullptr;
  BCRYPT_ALG_HANDLE handle = nullptr;
  // Zero is the success status; any other, even a warning, counts as no provider.
  if (api->OpenAlgorithmProvider(&handle, algorithm, nullptr, 0) != 0) return nullptr;
  return handle;
}

}  // namespace

const BcryptApi* Bcrypt() {
  // The language runs a local static's initializer once, with other threads waiting for it. A
  // failed load is remembered too and not tried again in this process.
  static const BcryptApi* const api = []() -> const BcryptApi* {
    static BcryptApi loaded{};
    return LoadApi(loaded) ? &loaded : nullptr;
  }();
  return api;
}

// Kept open for the life of the process: closing them at exit could run after
// other static destructors still hashing, for no gain.
BCRYPT_ALG_HANDLE SharedSha256Provider() {
  static const BCRYPT_ALG_HANDLE handle = OpenProvider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE SharedEcdsaP256Provider() {
  static const BCRYPT_ALG_HANDLE handle = OpenProvider(BCRYPT_ECDSA_P256_ALGORITHM);
  return handle;
}

void DestroyBcryptHash(BCRYPT_HASH_HANDLE hash) {
  if (const BcryptApi* api = Bcrypt()) api->DestroyHash(hash);
}

void DestroyBcryptKey(BCRYPT_KEY_HANDLE key) {
  if (const BcryptApi* api = Bcrypt()) api->DestroyKey(key);
}

}  // namespace vx
