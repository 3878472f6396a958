/*
 * Turns the outcome of a signature check into a short phrase, which FollowKeyChain puts in
 * brackets at the end of its problem text.
 */
#include "trust/ecdsa_verify.h"

namespace vx {

std::string to_string(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Valid:
      return "valid";
    case SignatureCheck::Mismatch:
      return "signature does not match";
    case SignatureCheck::BadEncoding:
      return "malformed signature";
    case SignatureCheck::BadKey:
      return "public key refused";
    case SignatureCheck::Unavailable:
      return "no ECDSA provider on this system";
  }
  return "unknown";
}

}  // namespace vx
