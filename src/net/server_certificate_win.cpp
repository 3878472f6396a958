// The chain parameters' revocation time budget is one of the extended fields.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS

#include "net/server_certificate_win.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "net/ip_literal.h"
#include "sys/code_page.h"

namespace vx::net {
namespace {

// Total time the chain engine may spend fetching revocation data.
constexpr DWORD kRevocationBudgetMs = 5000;
// fdwChecks of the SSL policy (declared with WinINet, not needed otherwise).
constexpr DWORD kIgnoreRevocation = 0x00000080;
constexpr DWORD kIgnoreUnknownCa = 0x00000100;

// The two ways a revocation check can stay undecided. CheckServerCertificate masks these bits out
// unless the check is Strict.
constexpr DWORD kRevocationUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
// The chain does not end at a root the system trusts. These bits are cleared when it ends at an
// extra root.
constexpr DWORD kNoRoot = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;
constexpr DWORD kTime = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID;
// Obsolete: Windows no longer reports it, older systems did for valid chains.
constexpr DWORD kIgnored = CERT_TRUST_IS_NOT_TIME_NESTED;

SocketStatus Fail(HttpError kind, std::string text) { return {kind, std::move(text)}; }

// For messages only; no verdict rests on this name.
std::string NameOf(PCCERT_CONTEXT cert, DWORD flags = 0) {
  char name[512] = {};
  ::CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, name, sizeof name);
  return name[0] ? std::string(name) : std::string("(no name)");
}

// FILETIME values in a certificate are UTC and the call does not convert to local time, so the
// label holds.
std::string TimeText(const FILETIME& time) {
  SYSTEMTIME t{};
  if (!::FileTimeToSystemTime(&time, &t)) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u UTC", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute);
  return text;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// The whole encoding must be equal: a certificate with the same name or key but other bytes, such
// as a renewed root, does not count.
bool IsExtraRoot(PCCERT_CONTEXT cert, const TrustedRoots& roots) {
  for (const std::string& der : roots.Certificates) {
    if (der.size() == cert->cbCertEncoded && std::memcmp(der.data(), cert->pbCertEncoded, der.size()) == 0)
      return true;
  }
  return false;
}

// The store lives in memory, so nothing is written to the system's own stores. It comes back
// without a handle when it cannot be opened; the caller tests for that.
ScopedCertStore MemoryStoreOf(const TrustedRoots& roots) {
  ScopedCertStore store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) return store;
  for (const std::string& der : roots.Certificates) {
    ::CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING,
                                       reinterpret_cast<const BYTE*>(der.data()),
                                       static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
  }
  return store;
}

// What the chain engine found, as the first failure in the documented order.
SocketStatus JudgeChain(const CERT_CHAIN_CONTEXT& chain, DWORD errors, const std::string& who) {
  // The caller has checked that there is a first chain with a first element. `errors` is the
  // chain's status minus what the caller tolerates, so the verdicts test `errors`; the status of
  // single elements serves only to find the certificate to name.
  const CERT_SIMPLE_CHAIN& first = *chain.rgpChain[0];
  const CERT_SIMPLE_CHAIN& last = *chain.rgpChain[chain.cChain - 1];
  PCCERT_CONTEXT leaf = first.rgpElement[0]->pCertContext;
  PCCERT_CONTEXT top = last.rgpElement[last.cElement - 1]->pCertContext;

  if (errors & kNoRoot) {
    // A single certificate whose subject equals its issuer was issued by itself, so there is no
    // authority to name.
    if (first.cElement == 1 && chain.cChain == 1 &&
        ::CertCompareCertificateName(X509_ASN_ENCODING, &leaf->pCertInfo->Subject, &leaf->pCertInfo->Issuer))
      return Fail(HttpError::CertificateUntrusted,
                  who + " is self-signed and not trusted (" + NameOf(leaf) + ")");
    // The missing issuer has no certificate to read a name from, so the issuer field of the last
    // certificate found is used.
    if (errors & CERT_TRUST_IS_PARTIAL_CHAIN)
      return Fail(HttpError::CertificateUntrusted,
                  who + " was issued by an unknown authority (" + NameOf(top, CERT_NAME_ISSUER_FLAG) + ")");
    return Fail(HttpError::CertificateUntrusted,
                who + " leads to a root that is not trusted (" + NameOf(top) + ")");
  }
  constexpr DWORD kBroken =
      CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC | CERT_TRUST_INVALID_BASIC_CONSTRAINTS |
      CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_INVALID_EXTENSION |
      CERT_TRUST_INVALID_POLICY_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS |
      CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT | CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT |
      CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT | CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT;
  // Several bits can be set at once; the text names the first in this order and the hex status
  // shows them all.
  if (errors & kBroken) {
    const char* what = (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)   ? "a signature does not verify"
                       : (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) ? "it is not meant for servers"
                       : (errors & CERT_TRUST_INVALID_BASIC_CONSTRAINTS)
                           ? "an issuer is not a certificate authority"
                           : "the chain breaks its constraints";
    return Fail(HttpError::CertificateUntrusted,
                who + " is not trusted: " + what + " (chain status " + Hex(errors) + ")");
  }
  if (errors & CERT_TRUST_IS_REVOKED) {
    // Looks for the certificate to name, starting with the server's own at index 0. The text after
    // the loop is for a status that no element of the first chain carries.
    for (DWORD i = 0; i < first.cElement; ++i) {
      if (first.rgpElement[i]->TrustStatus.dwErrorStatus & CERT_TRUST_IS_REVOKED) {
        const std::string which = i == 0 ? who : who + "'s issuer";
        return Fail(HttpError::CertificateRevoked,
                    which + " has been revoked (" + NameOf(first.rgpElement[i]->pCertContext) + ")");
      }
    }
    return Fail(HttpError::CertificateRevoked, who + " has been revoked (" + NameOf(leaf) + ")");
  }
  // Reached only with RevocationCheck::Strict, as the bits are otherwise gone from `errors`. When
  // an element has both bits, the unreachable server is the reason given.
  if (errors & kRevocationUnknown) {
    for (DWORD i = 0; i < first.cElement; ++i) {
      const DWORD status = first.rgpElement[i]->TrustStatus.dwErrorStatus;
      if (!(status & kRevocationUnknown)) continue;
      const std::string which = i == 0 ? who : who + "'s issuer " + NameOf(first.rgpElement[i]->pCertContext);
      return Fail(HttpError::CertificateRevocationUnknown,
                  which + ": whether it was revoked cannot be checked (" +
                      ((status & CERT_TRUST_IS_OFFLINE_REVOCATION) ? "the revocation server cannot be reached"
                                                                   : "no revocation information") +
                      "), and [SERVER] REVOCATION=strict refuses that");
    }
    return Fail(
        HttpError::CertificateRevocationUnknown,
        who + ": whether it was revoked cannot be checked, and [SERVER] REVOCATION=strict refuses that");
  }
  // The chain status says only that some time is wrong, so each certificate is compared with the
  // clock again to learn which one it is and on which side.
  if (errors & kTime) {
    for (DWORD i = 0; i < first.cElement; ++i) {
      PCCERT_CONTEXT cert = first.rgpElement[i]->pCertContext;
      // Null means the current time. The result is positive after NotAfter, negative before
      // NotBefore and 0 within the period.
      const LONG when = ::CertVerifyTimeValidity(nullptr, cert->pCertInfo);
      if (when == 0) continue;
      const std::string which = i == 0 ? who : who + "'s issuer " + NameOf(cert);
      return Fail(HttpError::CertificateExpired,
                  when > 0 ? which + " expired on " + TimeText(cert->pCertInfo->NotAfter)
                           : which + " is not valid before " + TimeText(cert->pCertInfo->NotBefore));
    }
    return Fail(HttpError::CertificateExpired, who + " is outside its validity period");
  }
  // A bit that no case above knows still refuses the certificate, so an unexpected kind of error
  // is not read as success.
  if (errors != 0)
    return Fail(HttpError::CertificateUntrusted, who + " is not trusted (chain status " + Hex(errors) + ")");
  return {};
}

// The IP address entries of the certificate's subjectAltName, each 4 or 16
// bytes as encoded.
std::vector<std::string> IpAddressesOf(PCCERT_CONTEXT cert) {
  std::vector<std::string> addresses;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
  // An empty list makes CheckAddress refuse the address, as nothing can match.
  if (extension == nullptr) return addresses;
  CERT_ALT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  // The decoder allocates the block `info` points to, and the entries point into it. They are
  // copied into strings before LocalFree releases it.
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size))
    return addresses;
  for (DWORD i = 0; i < info->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = info->rgAltEntry[i];
    if (entry.dwAltNameChoice != CERT_ALT_NAME_IP_ADDRESS) continue;
    addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData), entry.IPAddress.cbData);
  }
  ::LocalFree(info);
  return addresses;
}

// `address` must be raw bytes in the order the certificate uses. Lengths count too, so a 4-byte
// address never matches a 16-byte entry.
SocketStatus CheckAddress(PCCERT_CONTEXT leaf, const std::string& address, const std::string& serverName,
                          const std::string& who) {
  for (const std::string& listed : IpAddressesOf(leaf)) {
    if (listed == address) return {};
  }
  return Fail(HttpError::CertificateName,
              who + " is not valid for the address \"" + serverName +
                  "\": none of its IP address entries is that address (it was issued to " + NameOf(leaf) +
                  ")");
}

SocketStatus CheckPolicy(const CERT_CHAIN_CONTEXT& chain, const std::string& serverName, bool extraRoot,
                         const std::string& who) {
  // An address is matched by CheckAddress alone: the policy checks no name.
  const std::optional<std::string> address = IpLiteralAddress(serverName);
  // ssl.pwszServerName points into this string, so it must live until the policy call returns.
  std::wstring name = WideFromAnsi(serverName);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // Revocation was judged with the chain; the root may be one of ours.
  ssl.fdwChecks = kIgnoreRevocation | (extraRoot ? kIgnoreUnknownCa : 0);
  // Without a name the policy accepts a certificate issued to anyone, so S_OK is not the last word
  // for an address: CheckAddress still has to agree.
  ssl.pwszServerName = address ? nullptr : name.data();
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  // The same allowances as in fdwChecks, for the general part of the policy. An unknown authority
  // is allowed only when the chain ends at an extra root.
  para.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS |
                 (extraRoot ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0);
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS result{};
  result.cbSize = sizeof result;
  // A true return says only that the check could be made; its verdict is in result.dwError.
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, &chain, &para, &result))
    return Fail(HttpError::CertificateUntrusted,
                who + ": the certificate policy check failed (" + Hex(::GetLastError()) + ")");
  PCCERT_CONTEXT leaf = chain.rgpChain[0]->rgpElement[0]->pCertContext;
  switch (static_cast<HRESULT>(result.dwError)) {
    case S_OK:
      return address ? CheckAddress(leaf, *address, serverName, who) : SocketStatus{};
    case CERT_E_CN_NO_MATCH:
      return Fail(HttpError::CertificateName, who + " is not valid for the name \"" + serverName +
                                                  "\" (it was issued to " + NameOf(leaf) + ")");
    case CERT_E_EXPIRED:
      return Fail(HttpError::CertificateExpired, who + " is outside its validity period");
    case CRYPT_E_REVOKED:
      return Fail(HttpError::CertificateRevoked, who + " has been revoked");
    default:
      return Fail(HttpError::CertificateUntrusted,
                  who + " is not accepted for this server (policy error " + Hex(result.dwError) + ")");
  }
}

}  // namespace

// Works in two stages: JudgeChain rules on the chain that was built, then CheckPolicy matches the
// name. The second cannot stand in for the first, because the policy is told to ignore revocation
// problems and, for an extra root, an unknown authority.
SocketStatus CheckServerCertificate(PCCERT_CONTEXT certificate, const std::string& serverName,
                                    const TrustedRoots& extraRoots, RevocationCheck revocation) {
  const std::string who = "The certificate of " + serverName;
  // Where the chain engine may look for issuers beyond the system's stores:
  // what the server sent, and the extra roots.
  ScopedCertStore others(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  ScopedCertStore extra = MemoryStoreOf(extraRoots);
  if (!others || !extra)
    return Fail(HttpError::CertificateUntrusted, who + " cannot be checked (" + Hex(::GetLastError()) + ")");
  // The store tied to the certificate context brings in the intermediates; without it a chain
  // could stop at the server's own certificate.
  if (certificate->hCertStore) ::CertAddStoreToCollection(others.Get(), certificate->hCertStore, 0, 0);
  ::CertAddStoreToCollection(others.Get(), extra.Get(), 0, 0);

  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  // Up to the time budget: older systems know no later fields.
  para.cbSize = offsetof(CERT_CHAIN_PARA, fCheckRevocationFreshnessTime);
  // The chain must be good for server authentication; if not, the engine sets
  // CERT_TRUST_IS_NOT_VALID_FOR_USAGE, which JudgeChain reports.
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  para.dwUrlRetrievalTimeout = kRevocationBudgetMs;
  // The accumulative flag makes the 5000 ms one budget for all fetches together; without it the
  // time would apply to each fetch.
  const DWORD flags =
      CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  // Success means only that a chain was built, even an untrusted one; what is wrong with it is in
  // its TrustStatus.
  if (!::CertGetCertificateChain(nullptr, certificate, nullptr, others.Get(), &para, flags, nullptr, &raw))
    return Fail(HttpError::CertificateUntrusted,
                who + " cannot be checked: no chain (" + Hex(::GetLastError()) + ")");
  const ScopedCertChain chain(raw);
  // JudgeChain and CheckPolicy read the first element without a test of their own.
  if (chain.Get()->cChain == 0 || chain.Get()->rgpChain[0]->cElement == 0)
    return Fail(HttpError::CertificateUntrusted, who + " cannot be checked: empty chain");

  // Only the end of the chain decides; an extra certificate met in the middle does not make
  // extraRoot true.
  const CERT_SIMPLE_CHAIN& last = *chain.Get()->rgpChain[chain.Get()->cChain - 1];
  const bool extraRoot = IsExtraRoot(last.rgpElement[last.cElement - 1]->pCertContext, extraRoots);
  // With SoftFail, a status holding only an unreachable revocation server becomes 0 and passes
  // JudgeChain; with Strict the bit stays. A certificate reported as revoked is refused either
  // way.
  const DWORD tolerated = kIgnored | (revocation == RevocationCheck::Strict ? 0 : kRevocationUnknown);
  DWORD errors = chain.Get()->TrustStatus.dwErrorStatus & ~tolerated;
  // Only the missing trust in the root is lifted: a bad signature or an expired certificate still
  // fails under an extra root.
  if (extraRoot) errors &= ~kNoRoot;
  if (SocketStatus judged = JudgeChain(*chain.Get(), errors, who); !judged.Ok()) return judged;
  return CheckPolicy(*chain.Get(), serverName, extraRoot, who);
}

}  // namespace vx::net
