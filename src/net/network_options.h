#pragma once
// How the client reaches servers, as the settings say.
#include <string>

namespace vx::net {

struct NetworkOptions {
  // As the PROXY setting is written: empty for the user's system proxy
  // settings, "none" for direct connections, else "host:port".
  std::string Proxy;
  // Full path of a PEM file whose certificates count as trusted roots for
  // https in addition to the system's; empty for none. Read at the first
  // https connection.
  std::string CaFile;
};

}  // namespace vx::net
