// Proxy sign-in through the system's security packages (SSPI): NTLM and
// Negotiate contexts over the logged-on user's credentials, or over an
// account the Windows Credential Manager holds for the proxy. secur32 is
// linked (delay-loaded, as for TLS); the Credential Manager is advapi32's.
#include <windows.h>
// After <windows.h>, which it needs.
#include <wincred.h>

#include <cstdio>
#include <string>

#include "net/proxy_sign_in_source.h"
#include "net/tls_handles_win.h"
#include "sys/code_page.h"

namespace vx::net {
namespace {

struct CredentialTraits {
  using Value = PCREDENTIALW;
  static Value None() { return nullptr; }
  static void Close(Value v) {
    if (v->CredentialBlob) ::SecureZeroMemory(v->CredentialBlob, v->CredentialBlobSize);
    ::CredFree(v);
  }
};
using ScopedCredential = ScopedHandle<CredentialTraits>;

// A password or name in memory only as long as the package needs it.
class WipedText {
 public:
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() {
    if (!text_.empty()) ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t));
  }
  std::wstring& Text() { return text_; }

 private:
  std::wstring text_;
};

// The account of a Credential Manager entry: "DOMAIN\user" splits at the
// backslash; "user" and "user@domain" go whole.
struct Account {
  std::wstring User;
  std::wstring Domain;
  WipedText Password;
};

bool ReadAccount(const std::string& target, Account& account) {
  PCREDENTIALW found = nullptr;
  if (!::CredReadW(WideFromAnsi(target).c_str(), CRED_TYPE_GENERIC, 0, &found)) return false;
  const ScopedCredential credential(found);
  const std::wstring name = found->UserName ? found->UserName : L"";
  const auto slash = name.find(L'\\');
  account.User = slash == std::wstring::npos ? name : name.substr(slash + 1);
  if (slash != std::wstring::npos) account.Domain = name.substr(0, slash);
  // cmdkey and the control panel keep a generic password as UTF-16 without
  // a terminator.
  const auto* blob = reinterpret_cast<const wchar_t*>(found->CredentialBlob);
  account.Password.Text().assign(blob, blob + found->CredentialBlobSize / sizeof(wchar_t));
  return true;
}

std::string StatusText(const char* call, SECURITY_STATUS status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
  return std::string(call) + " failed with " + hex;
}

class SspiTokens final : public SignInTokens {
 public:
  SspiTokens(ScopedSspiCredential credential, std::wstring target)
      : credential_(std::move(credential)), target_(std::move(target)) {}

  Step Next(std::string_view challenge) override {
    SecBuffer in{static_cast<ULONG>(challenge.size()), SECBUFFER_TOKEN, const_cast<char*>(challenge.data())};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    CredHandle credential = credential_.Get();
    CtxtHandle context = context_.Get();
    const bool first = !context_;
    ULONG attributes = 0;
    // Later rounds hand the package its context and take the same one back.
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        &credential, first ? nullptr : &context, target_.data(), ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_CONNECTION,
        0, SECURITY_NATIVE_DREP, first ? nullptr : &inDesc, 0, &context, &outDesc, &attributes, nullptr);
    if (first && status >= 0) context_.Reset(context);
    Step step;
    SECURITY_STATUS completed = SEC_E_OK;
    if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE)
      completed = ::CompleteAuthToken(&context, &outDesc);
    if (out.pvBuffer) {
      step.Token.assign(static_cast<const char*>(out.pvBuffer), out.cbBuffer);
      ::FreeContextBuffer(out.pvBuffer);
    }
    if (completed != SEC_E_OK) {
      step.Error = StatusText("CompleteAuthToken", completed);
      return step;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_NEEDED &&
        status != SEC_I_COMPLETE_AND_CONTINUE) {
      step.Error = StatusText("InitializeSecurityContext", status);
      return step;
    }
    step.Ok = true;
    step.Last = status == SEC_E_OK || status == SEC_I_COMPLETE_NEEDED;
    return step;
  }

 private:
  ScopedSspiCredential credential_;
  std::wstring target_;
  ScopedSspiContext context_;
};

class SspiSignIn final : public SignInSource {
 public:
  std::unique_ptr<SignInTokens> Start(const std::string& scheme, const std::string& proxyHost,
                                      std::string& error) override {
    Account account;
    identity_ = "logged-on user";
    // Only the entry that names this proxy: a stored password goes to no
    // host its owner did not name.
    if (const std::string target = ProxyCredentialTarget(proxyHost); ReadAccount(target, account))
      identity_ = "Credential Manager " + target;
    SEC_WINNT_AUTH_IDENTITY_W identity{};
    const bool given = identity_ != "logged-on user";
    if (given) {
      identity.User = reinterpret_cast<unsigned short*>(account.User.data());
      identity.UserLength = static_cast<unsigned long>(account.User.size());
      identity.Domain = reinterpret_cast<unsigned short*>(account.Domain.data());
      identity.DomainLength = static_cast<unsigned long>(account.Domain.size());
      identity.Password = reinterpret_cast<unsigned short*>(account.Password.Text().data());
      identity.PasswordLength = static_cast<unsigned long>(account.Password.Text().size());
      identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    }
    std::wstring package = WideFromAnsi(scheme);
    CredHandle credential = SspiCredentialTraits::None();
    // Without an identity the package signs in as the user this program runs as.
    const SECURITY_STATUS status =
        ::AcquireCredentialsHandleW(nullptr, package.data(), SECPKG_CRED_OUTBOUND, nullptr,
                                    given ? &identity : nullptr, nullptr, nullptr, &credential, nullptr);
    ::SecureZeroMemory(&identity, sizeof identity);
    if (status != SEC_E_OK) {
      error = StatusText("AcquireCredentialsHandle", status);
      return nullptr;
    }
    // The proxy's service name, for Kerberos under Negotiate.
    return std::make_unique<SspiTokens>(ScopedSspiCredential(credential), WideFromAnsi("HTTP/" + proxyHost));
  }

  std::string Identity() const override { return identity_; }

 private:
  std::string identity_;
};

}  // namespace

std::unique_ptr<SignInSource> SystemSignInSource() { return std::make_unique<SspiSignIn>(); }

}  // namespace vx::net
