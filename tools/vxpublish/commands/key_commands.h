#pragma once
// vxpublish keygen KEYFILE: writes a new P-256 private key (PKCS#8 PEM,
// created for its owner only, never over an existing file) and prints its
// PUBLICKEY= line. vxpublish publickey --key KEYFILE: prints the PUBLICKEY=
// line of an existing key.
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"

namespace vx::publish {

int RunKeygen(const std::string& keyPath, std::ostream& out, std::ostream& err);
int RunPublicKey(const std::string& keyPath, std::ostream& out, std::ostream& err);

int RunKeygenCommandLine(const std::vector<std::string>& args, const CommandContext& context);
int RunPublicKeyCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
