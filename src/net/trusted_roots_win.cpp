/*
 * Turns a PEM file into DER certificates: the loader cuts out one marked block at a time, has
 * Windows decode it, checks that the result parses as a certificate and appends it. The first bad
 * block ends the load, with its number, counted from 1, in the error. Blocks taken before it stay
 * in the list, so a caller has to go by the return value.
 */
#include <string_view>

#include "net/tls_handles_win.h"
#include "net/trusted_roots.h"
#include "sys/files.h"

namespace vx::net {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// One PEM block, markers included, to DER; empty when it does not decode.
std::string DecodeBlock(std::string_view block) {
  DWORD size = 0;
  // With no buffer, this call only reports the size that the second one needs.
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr) ||
      size == 0)
    return {};
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return {};
  // The second call stores the count it wrote in size; the string is cut to that.
  der.resize(size);
  return der;
}

bool IsCertificate(const std::string& der) {
  const ScopedCertContext cert(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  return cert.Valid();
}

}  // namespace

bool LoadTrustedRoots(const std::string& pemPath, TrustedRoots& roots, std::string& error) {
  roots = {};
  const auto text = ReadWholeFile(pemPath);
  if (!text) {
    error = "The CA file cannot be read: " + pemPath;
    return false;
  }
  std::string_view rest(*text);
  for (int index = 1;; ++index) {
    const auto begin = rest.find(kBegin);
    if (begin == std::string_view::npos) break;
    const auto end = rest.find(kEnd, begin + kBegin.size());
    if (end == std::string_view::npos) {
      error = "The CA file has an unfinished certificate (block " + std::to_string(index) + "): " + pemPath;
      return false;
    }
    // The decoder's header format expects both markers, so the block keeps them.
    const std::string_view block = rest.substr(begin, end + kEnd.size() - begin);
    std::string der = DecodeBlock(block);
    if (der.empty() || !IsCertificate(der)) {
      error = "The CA file's block " + std::to_string(index) + " is not a certificate: " + pemPath;
      return false;
    }
    roots.Certificates.push_back(std::move(der));
    rest.remove_prefix(end + kEnd.size());
  }
  if (roots.Certificates.empty()) {
    error = "The CA file holds no certificate: " + pemPath;
    return false;
  }
  return true;
}

}  // namespace vx::net
