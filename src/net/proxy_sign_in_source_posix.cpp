// The host build has no security packages: a proxy that asks for a sign-in
// gets none, and its 407 stands.
#include "net/proxy_sign_in_source.h"

namespace vx::net {
namespace {

class NoSignIn final : public SignInSource {
 public:
  std::unique_ptr<SignInTokens> Start(const std::string&, const std::string&, std::string& error) override {
    error = "no sign-in available in this build";
    return nullptr;
  }
  std::string Identity() const override { return {}; }
};

}  // namespace

std::unique_ptr<SignInSource> SystemSignInSource() { return std::make_unique<NoSignIn>(); }

}  // namespace vx::net
