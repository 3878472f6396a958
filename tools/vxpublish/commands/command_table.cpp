/*
 * Dispatches the program's words to the command they name, and answers help and version itself.
 * One static table ties a command's name, usage lines and entry function together, so a command is
 * found and described from the same row. RunCommandLine settles the help and version words first,
 * then looks the first word up and hands the whole word list to that row's function, with a
 * context of the time, both streams and a usage callback. Through that callback a command reports
 * a bad line: it prints to the error stream and yields 2, which the command returns as its own
 * result.
 */
#include "commands/command_table.h"

#include <algorithm>
#include <iterator>

#include "commands/census_command.h"
#include "commands/check_command.h"
#include "commands/command_line.h"
#include "commands/delegation_commands.h"
#include "commands/key_commands.h"
#include "commands/prune_command.h"
#include "commands/renew_command.h"
#include "commands/sign_command.h"
#include "commands/status_command.h"
#include "vx_version.h"

namespace vx::publish {
namespace {

// One row of the table. The strings are literals and the rows are constant, so a pointer to a row
// stays good for the whole run.
struct CommandEntry {
  // Compared with the first word exactly, case included: "Sign" does not find "sign".
  const char* Name;
  const char* Usage;  // its lines of the usage text
  // Gets the whole word list with the command's own name still at args[0], as ReadOptions expects;
  // RunCommandLine returns its result unchanged.
  int (*Run)(const std::vector<std::string>& args, const CommandContext& context);
};

// In the order the usage text shows them.
const CommandEntry kCommands[] = {
    {"keygen",
     "  vxpublish keygen KEYFILE [--root]\n"
     "      writes a new ECDSA P-256 private key (PKCS#8 PEM) and prints its PUBLICKEY= line;\n"
     "      --root: the root key the desks pin, to keep offline (docs/keys.md)\n",
     RunKeygenCommandLine},
    {"delegate",
     "  vxpublish delegate ROOT.pem SIGNING.pub --generation N --expires DATE [--scope S]\n"
     "                     [--roots FILE] [--out FILE]\n"
     "      writes the delegation file that lets the signing key sign lists of scope S\n"
     "      (default *: every folder) until DATE; FILE of --roots: the root lines so far\n",
     RunDelegateCommandLine},
    {"rotate-root",
     "  vxpublish rotate-root OLD.pem NEW.pub\n"
     "      prints the root line by which the current root hands its role to NEW.pub\n",
     RunRotateRootCommandLine},
    {"publickey",
     "  vxpublish publickey --key KEYFILE\n"
     "      prints the PUBLICKEY= line of an existing key\n",
     RunPublicKeyCommandLine},
    {"sign",
     "  vxpublish sign SERVERFOLDER --key KEYFILE [--expires DAYS | --expires-at YYYY-MM-DDTHH:MM:SSZ]\n"
     "                [--sequence N] [--scope NAME] [--name MANIFEST] [--rollout PERCENT] [--no-patches]\n"
     "                [--delegation FILE]\n"
     "      copies every file to SERVERFOLDER/objects/SHA256, keeps the list as\n"
     "      publications/SEQUENCE.manifest and puts it in place as MANIFEST (default\n"
     "      vxupdate.manifest), signature inside; expiry 30 days from now unless given;\n"
     "      sequence the UTC time yyyymmddhhmmss; scope the folder's own name;\n"
     "      --rollout P offers the new files to P% of the desks, the last full release to the rest\n",
     RunSignCommandLine},
    {"status",
     "  vxpublish status SERVERFOLDER [--name MANIFEST] [--pubkey KEY]\n"
     "      prints the current list, its share and expiry, the kept publications and the objects' size;\n"
     "      with KEY (as for check) the lists are verified, else only read\n",
     RunStatusCommandLine},
    {"prune",
     "  vxpublish prune SERVERFOLDER --keep N --pubkey KEY [--name MANIFEST]\n"
     "      removes the objects that neither MANIFEST nor the N newest publications name,\n"
     "      and the older publications' lists; only lists that verify with KEY count\n",
     RunPruneCommandLine},
    {"renew",
     "  vxpublish renew SERVERFOLDER --key KEYFILE [--expires DAYS] [--name MANIFEST] [--delegation FILE]\n"
     "      signs the current list again with a new sequence and expiry (default 30 days),\n"
     "      nothing else changed; for a scheduled task\n",
     RunRenewCommandLine},
    {"check",
     "  vxpublish check URL --pubkey KEY [--scope NAME] [--mirror URL]... [--name MANIFEST]\n"
     "                 [--proxy HOST:PORT|none] [--ca-file PEM] [--timeout SECONDS]\n"
     "      fetches the list and every object as the desks do and reports each; exits 1\n"
     "      naming every fault a desk would refuse. KEY: the PUBLICKEY= value or a PEM file.\n"
     "      The whole check ends within --timeout (default 120 s); control bytes in what\n"
     "      servers and lists say are shown as \\xNN\n",
     RunCheckCommandLine},
    {"census",
     "  vxpublish census LOG... [--days N] [--json] [--html FILE]\n"
     "      reads access logs (nginx, Apache, IIS, Squid; plain or gzip) that log the\n"
     "      VxUpdate-Desk header and reports which publication each desk holds and which\n"
     "      desks fail and why, over the last N days (default 7) up to the newest line\n",
     RunCensusCommandLine},
};

// The two that tell about the tool itself; answered here, from the table.
const char kHelpUsage[] =
    "  vxpublish help [COMMAND] | --help | -h     (also: vxpublish COMMAND --help)\n"
    "      prints this text, or only COMMAND's lines\n"
    "  vxpublish version | --version\n"
    "      prints the tool's version\n";

std::string VersionText() {
  std::string text = std::to_string(VX_VERSION_MAJOR) + "." + std::to_string(VX_VERSION_MINOR) + "." +
                     std::to_string(VX_VERSION_PATCH);
  if (VX_VERSION_TWEAK != 0) text += "." + std::to_string(VX_VERSION_TWEAK);
  return text;
}

// Serves both the first word and the word after it, so "help --help" counts as a question about
// help itself.
bool IsHelpWord(const std::string& word) { return word == "help" || word == "--help" || word == "-h"; }

// The row with this name, or nullptr when there is none; callers test for that before they use it.
const CommandEntry* FindCommand(const std::string& name) {
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandEntry& entry) { return name == entry.Name; });
  // The end of the array is no row and must not be read, so it is turned into nullptr here.
  return command == std::end(kCommands) ? nullptr : command;
}

// Help that is asked for: what the tool is, then the usage lines given.
int WriteHelp(std::ostream& out, const std::string& lines) {
  out << "vxpublish " << VersionText()
      << ": the publisher's tool: signs and checks the update lists of VxUpdate's desks\n"
      << "usage:\n"
      << lines;
  return 0;
}

// Puts the rows' texts together in table order, the help and version lines last. Nothing is added
// between them, so each text has to end in its own newline or the next command would run on in the
// same line.
std::string AllUsage() {
  std::string lines;
  for (const CommandEntry& command : kCommands) lines += command.Usage;
  return lines + kHelpUsage;
}

// The form shown after a problem: the usage without the line that introduces the tool, which
// WriteHelp adds.
void WriteUsage(std::ostream& to) { to << "usage:\n" << AllUsage(); }

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, FileTime nowUtc, std::ostream& out,
                   std::ostream& err) {
  // Holds `err` by reference and is handed to the command inside the context. It is good only
  // while this call runs, so a command may call it but must not keep it for later.
  const auto usage = [&err](const std::string& problem) {
    // An empty problem, as when no words are given at all, prints the usage text alone.
    if (!problem.empty()) err << "vxpublish: " << problem << "\n";
    WriteUsage(err);
    return 2;
  };
  // Has to come before args[0] is read, which needs at least one word.
  if (args.empty()) return usage("");
  const std::string& name = args[0];
  // Asked for, the help goes to standard output and is no failure.
  if (IsHelpWord(name)) {
    // The limit counts the help word too: "help sign" has two words and passes, "help sign prune"
    // has three and is refused.
    if (args.size() > 2) return usage("\"" + name + "\" takes at most one command's name");
    if (args.size() == 1) return WriteHelp(out, AllUsage());
    // These words have no row in the table, so without this test "help version" would be answered
    // as an unknown command.
    if (IsHelpWord(args[1]) || args[1] == "version" || args[1] == "--version")
      return WriteHelp(out, kHelpUsage);
    const CommandEntry* command = FindCommand(args[1]);
    if (command == nullptr) return usage("unknown command \"" + args[1] + "\"");
    return WriteHelp(out, command->Usage);
  }
  if (name == "version" || name == "--version") {
    // A word after version is a bad command line rather than something to ignore, so "version
    // sign" returns 2.
    if (args.size() > 1) return usage("\"" + name + "\" takes nothing after it");
    out << "vxpublish " << VersionText() << "\n";
    return 0;
  }
  const CommandEntry* command = FindCommand(name);
  if (command == nullptr) return usage("unknown command \"" + name + "\"");
  // Taken only when the help word is the one word after the command; in a longer line it goes on
  // to the command's own reader. The bare word "help" is not tested, so "sign help" reaches the
  // command as a plain word, such as a folder's name.
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return WriteHelp(out, command->Usage);
  return command->Run(args, CommandContext{nowUtc, out, err, usage});
}

}  // namespace vx::publish
