/*
 * Turns the words of a prune command into one request and hands it to RunPrune, which does the
 * removing. The words and the public key are all read first, so a fault in them ends the command
 * before the folder is touched.
 */
#include "commands/prune_command.h"

#include "keys/key_files.h"
#include "publication/folder_prune.h"

namespace vx::publish {

int RunPruneCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  PruneRequest request;
  std::vector<std::string> positional;
  // Records that --keep was given, so that leaving it out is reported and no value already in the
  // request is used.
  bool keepGiven = false;
  std::string publicKey;
  const std::vector<Option> options = {
      {"--keep",
       [&](const std::string& value) {
         const auto number = OptionNumber(value, 1000000);
         if (!number || *number == 0)
           return std::string("--keep takes the number of publications to keep, at least 1");
         // The limit of 1000000 above lets the number fit std::size_t without loss.
         request.Keep = static_cast<std::size_t>(*number);
         keepGiven = true;
         return std::string();
       }},
      TextOption("--pubkey", publicKey),
      ManifestNameOption(request.ManifestName),
  };
  if (const std::string problem = ReadOptions(args, "prune", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 1) return context.Usage("prune takes one server folder");
  if (!keepGiven) return context.Usage("prune needs --keep N");
  if (publicKey.empty())
    return context.Usage("prune needs --pubkey KEY: it trusts only the lists it verifies");
  std::string error;
  const auto key = ReadPublicKey(publicKey, error);
  if (!key) {
    context.Err << "vxpublish: --pubkey: " << error << "\n";
    // An unreadable key counts as a bad command line, hence 2, but the usage text is not printed
    // for it.
    return 2;
  }
  request.Key = *key;
  request.Folder = positional[0];
  return RunPrune(request, context.Out, context.Err);
}

}  // namespace vx::publish
