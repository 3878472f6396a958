/*
 * Creates private key files and prints the PUBLICKEY= line of a new or an existing key. Each
 * command is split in two: a function that turns the words into arguments, and one that does the
 * work with a path and two streams and can be called without a command line. Both commands print
 * through PublicKeySettingLine, so a key shows the same line when it is made and when it is asked
 * for later.
 */
#include "commands/key_commands.h"

#include "keys/key_files.h"
#include "keys/private_key_pem.h"
#include "keys/signing_key.h"
#include "platform/server_folder.h"

namespace vx::publish {

// Generates, checks, writes, then prints, in that order: the public line appears only once the
// private key is in its file, so no desk is given a key whose private half was not saved.
int RunKeygen(const std::string& keyPath, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto key = SigningKey::Generate(error);
  if (!key) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  const std::string pem = key->Pem();
  // What is written must read back as the same key.
  const auto reread = SigningKey::FromPem(pem, error);
  // `reread` is tested before it is used, and the public keys are compared because a text that
  // parses could still hold another key.
  if (pem.empty() || !reread || !(reread->Public() == key->Public())) {
    err << "vxpublish: the new key does not read back (" << error << ")\n";
    return 1;
  }
  if (!WriteNewPrivateFile(keyPath, pem, error)) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  out << PublicKeySettingLine(key->Public()) << "\n";
  return 0;
}

// LoadKey is given the error stream, so a failure adds no message here and returns 1.
int RunPublicKey(const std::string& keyPath, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(keyPath, err);
  if (!key) return 1;
  out << PublicKeySettingLine(key->Public()) << "\n";
  return 0;
}

int RunKeygenCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  // Changes only the reminder after a success. That goes to Err, so Out carries nothing but the
  // PUBLICKEY= line.
  bool root = false;
  std::vector<std::string> positional;
  const std::vector<Option> options = {{"--root",
                                        [&](const std::string&) {
                                          root = true;
                                          return std::string();
                                        },
                                        false}};
  if (const std::string problem = ReadOptions(args, "keygen", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 1) return context.Usage("keygen takes the key file to write");
  const int code = RunKeygen(positional[0], context.Out, context.Err);
  // The same kind of key; what differs is where it lives.
  if (code == 0 && root)
    context.Err << "vxpublish: a root key: keep " << positional[0]
                << " offline (paper or a token); delegate signing keys with vxpublish delegate\n";
  return code;
}

int RunPublicKeyCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  std::string keyPath;
  std::vector<std::string> positional;
  const std::vector<Option> options = {TextOption("--key", keyPath)};
  if (const std::string problem = ReadOptions(args, "publickey", options, Collect(positional));
      !problem.empty())
    return context.Usage(problem);
  // An empty value, as in --key "", is treated like a missing option.
  if (keyPath.empty()) return context.Usage("publickey needs --key KEYFILE");
  if (!positional.empty()) return context.Usage("publickey takes no folder");
  return RunPublicKey(keyPath, context.Out, context.Err);
}

}  // namespace vx::publish
