#include "net/system_proxy.h"

namespace vx::net {
namespace {

class NoPacScript final : public PacScript {
 public:
  std::optional<std::string> Answer(const std::string&, std::string& error) override {
    error = "proxy configuration scripts are not run in this build";
    return std::nullopt;
  }
};

}  // namespace

// The host build has no proxy store of its own: it goes direct.
ProxyConfig ReadSystemProxy() { return {}; }

SystemProxySettings ReadSystemProxySettings() { return {}; }

std::unique_ptr<PacScript> OpenPacScript(const std::string&, bool) { return std::make_unique<NoPacScript>(); }

}  // namespace vx::net
