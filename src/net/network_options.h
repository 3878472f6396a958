#pragma once
// How the client reaches servers, as the settings say.
#include <string>

namespace vx::net {

// What an https server's certificate needs when its revocation cannot be
// checked (the revocation server is out of reach, or the certificate names
// none): SoftFail accepts it, so networks without internet access keep
// working; Strict refuses it, so a revoked certificate is never accepted
// because its revocation lookup was blocked.
enum class RevocationCheck { SoftFail, Strict };

struct NetworkOptions {
  // As the PROXY setting is written: empty for the user's system proxy
  // settings, "none" for direct connections, else "host:port".
  std::string Proxy;
  // Full path of a PEM file whose certificates count as trusted roots for
  // https in addition to the system's; empty for none. Read at the first
  // https connection.
  std::string CaFile;
  // [SERVER] REVOCATION: "strict" gives Strict, anything else SoftFail.
  RevocationCheck Revocation = RevocationCheck::SoftFail;
  // [SERVER] PROXYSIGNIN=any: a proxy that automatic detection (WPAD) found
  // is signed in to as well. Without it, only a proxy the administrator
  // named (PROXY, the user's fixed proxy, the machine's WinHTTP proxy, a
  // script at a fixed URL) gets the user's credentials: anyone who can
  // answer a WPAD lookup on the local network could otherwise collect them.
  bool SignInToDetectedProxy = false;
  // Where what automatic proxy detection found is kept for the day
  // (net/detected_proxy_memory.h); empty: not kept.
  std::string DetectedProxyFile;
};

}  // namespace vx::net
