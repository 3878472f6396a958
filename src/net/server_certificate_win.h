#pragma once
// The check of a TLS server's certificate, done by this program for every
// connection (the TLS layer is told to leave it to us: under Wine it would
// not check at all, and on Windows its automatic check cannot know the
// administrator's extra roots).
//
// In order, the first failure wins:
//  1. The chain, built from the server's certificates, the system's stores
//     and the extra roots, must reach a trusted root: a root of the system,
//     or a certificate of the extra roots (a chain ending at one is accepted
//     as if that certificate were a system root) - CertificateUntrusted,
//     naming a self-signed certificate, an unknown issuer or a broken chain.
//  2. No certificate of the chain may be revoked - CertificateRevoked.
//     Revocation is checked for every certificate below the root, online
//     (CRL or OCSP, and a stapled OCSP reply where the system takes one),
//     with 5 seconds in all for fetching. A revocation server that cannot
//     be reached, or a certificate that names none, is not a failure by
//     default (RevocationCheck::SoftFail): the check would otherwise stop
//     every update on networks without internet access. With
//     RevocationCheck::Strict it is - CertificateRevocationUnknown.
//  3. Every certificate must be within its validity period -
//     CertificateExpired, naming which one and when.
//  4. The SSL policy with the server's name (the name in the URL, matched
//     against the certificate's DNS names, wildcards as the system allows
//     them) - CertificateName, or the kind that matches the policy's error.
//     A server reached by an IP address (net/ip_literal.h) is matched here
//     against the certificate's IP address entries, byte for byte, and never
//     against a DNS entry or the common name: systems differ in whether
//     their policy matches addresses at all - CertificateName.
#include <string>

#include "net/network_options.h"
#include "net/socket.h"
#include "net/tls_handles_win.h"
#include "net/trusted_roots.h"

namespace vx::net {

SocketStatus CheckServerCertificate(PCCERT_CONTEXT certificate, const std::string& serverName,
                                    const TrustedRoots& extraRoots, RevocationCheck revocation);

}  // namespace vx::net
