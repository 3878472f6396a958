#pragma once
// The one reader of vxpublish's command lines, and the frame every command
// runs in. A word that starts with "--" is an option and must be one the
// command knows; an option with a value takes the next word, whatever it is.
// Every other word goes to the command's own reader of them, in order. Each
// option and word is taken as it comes, so the first fault on the line is
// the one reported.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sys/file_time.h"

namespace vx::publish {

// What a command gets besides its words. Results go to `Out` (the
// PUBLICKEY= line, the summary), problems to `Err`. `Usage` prints a problem
// (when not empty) and the usage text and returns 2, the exit code of a bad
// command line.
struct CommandContext {
  FileTime NowUtc = 0;
  std::ostream& Out;
  std::ostream& Err;
  std::function<int(const std::string&)> Usage;
};

// "" when the word was taken, else the problem with it.
using TakeWord = std::function<std::string(const std::string&)>;

struct Option {
  Option(std::string name, TakeWord take, bool takesValue = true)
      : Name(std::move(name)), Take(std::move(take)), TakesValue(takesValue) {}

  std::string Name;  // with its "--"
  TakeWord Take;     // the value; "" for an option without one
  bool TakesValue = true;
  std::string MissingValue;  // the problem when the value is missing; default "NAME needs a value"
};

// Reads args[1...] (args[0] is the command's name); "" when every word was
// taken, else the first problem.
std::string ReadOptions(const std::vector<std::string>& args, const std::string& command,
                        const std::vector<Option>& options, const TakeWord& positional);

// The words that are not options, collected.
TakeWord Collect(std::vector<std::string>& words);

// An option whose value is taken as it is, into `target`.
Option TextOption(const std::string& name, std::string& target);

// An option without a value that sets `target`.
Option FlagOption(const std::string& name, bool& target);

// --name MANIFEST: a file name in the server folder, no folders.
Option ManifestNameOption(std::string& name);

// --scope NAME: the folder name a list is signed for, as the desks' SCOPE=.
Option ScopeOption(std::optional<std::string>& scope);

// --expires DAYS: from 1 to kMaxExpiryDays (publication/publication_folder.h).
Option ExpiresDaysOption(const std::function<void(int)>& set);

// A decimal number of at most 20 digits and at most `max`.
std::optional<std::uint64_t> OptionNumber(const std::string& text, std::uint64_t max);

}  // namespace vx::publish
