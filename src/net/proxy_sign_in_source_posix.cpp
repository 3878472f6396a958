// The host build has no security packages: a proxy that asks for a sign-in
// gets none, and its 407 stands.
#include "net/proxy_sign_in_source.h"

namespace vx::net {

std::unique_ptr<SignInSource> SystemSignInSource() {
  return std::make_unique<NoSignIn>("no sign-in available in this build");
}

}  // namespace vx::net
