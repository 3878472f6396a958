#pragma once
// Certificates an administrator trusts as roots for this program only (the
// company's own certificate authority), on top of the system's roots.
#include <string>
#include <vector>

namespace vx::net {

struct TrustedRoots {
  std::vector<std::string> Certificates;  // DER encodings
};

// Reads every "-----BEGIN CERTIFICATE-----" block of a PEM file (other
// blocks and text between blocks are skipped). False with a reason when the
// file cannot be read, a block is not a certificate, or there is none.
// Only the Windows build can decode certificates; elsewhere always false.
bool LoadTrustedRoots(const std::string& pemPath, TrustedRoots& roots, std::string& error);

}  // namespace vx::net
