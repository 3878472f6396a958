/*
 * Walks a command's words and passes each to a callback that stores it or returns a problem text,
 * "" meaning that it was taken. The option makers build such callbacks around a caller's variable,
 * which they mostly hold by reference, so that variable must outlive the option. Reading stops at
 * the first problem, and values stored before it stay stored.
 */
#include "commands/command_line.h"

#include <algorithm>

#include "publication/publication_folder.h"
#include "sys/number_text.h"
#include "trust/manifest.h"

namespace vx::publish {

std::string ReadOptions(const std::vector<std::string>& args, const std::string& command,
                        const std::vector<Option>& options, const TakeWord& positional) {
  // Starts at 1 because the first word is the command itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word with a single dash, such as "-x", counts as positional. The whole word is compared
    // with the option names, so "--days=7" does not match "--days".
    if (arg.rfind("--", 0) != 0) {
      if (std::string problem = positional(arg); !problem.empty()) return problem;
      continue;
    }
    const auto option =
        std::find_if(options.begin(), options.end(), [&](const Option& known) { return known.Name == arg; });
    if (option == options.end()) return "unknown option " + arg + " for " + command;
    if (!option->TakesValue) {
      if (std::string problem = option->Take(""); !problem.empty()) return problem;
      continue;
    }
    if (i + 1 >= args.size())
      return option->MissingValue.empty() ? arg + " needs a value" : option->MissingValue;
    // The next word is taken as the value whatever it looks like, even one that starts with "--";
    // the increment keeps it from being read again as a word of its own.
    if (std::string problem = option->Take(args[++i]); !problem.empty()) return problem;
  }
  return "";
}

TakeWord Collect(std::vector<std::string>& words) {
  return [&words](const std::string& word) {
    words.push_back(word);
    return std::string();
  };
}

Option TextOption(const std::string& name, std::string& target) {
  return {name, [&target](const std::string& value) {
            target = value;
            return std::string();
          }};
}

Option FlagOption(const std::string& name, bool& target) {
  return {name,
          [&target](const std::string&) {
            target = true;
            return std::string();
          },
          false};
}

Option ManifestNameOption(std::string& name) {
  return {"--name", [&name](const std::string& value) {
            // A separator in the name would let it point outside the server folder.
            if (value.empty() || value.find_first_of("/\\") != std::string::npos)
              return std::string("--name takes a file name in the server folder");
            name = value;
            return std::string();
          }};
}

Option ScopeOption(std::optional<std::string>& scope) {
  return {"--scope", [&scope](const std::string& value) {
            if (ManifestScopeName(value).empty())
              return std::string("--scope takes a folder name without \"/\" or \"\\\"");
            scope = value;
            return std::string();
          }};
}

Option ExpiresDaysOption(const std::function<void(int)>& set) {
  // `set` is copied into the option, unlike the references above, so a temporary function may be
  // passed; whatever it refers to must still live when the option is read.
  return {"--expires", [set](const std::string& value) {
            const auto days = OptionNumber(value, kMaxExpiryDays);
            if (!days || *days == 0)
              return "--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays);
            set(static_cast<int>(*days));
            return std::string();
          }};
}

std::optional<std::uint64_t> OptionNumber(const std::string& text, std::uint64_t max) {
  // The largest 64-bit number has 20 digits, so longer text is refused unread, even if it is only
  // padded with zeros. Zero is let through, and callers that need at least 1 test for it.
  if (text.size() > 20) return std::nullopt;
  return ParseDecimal(text, max);
}

}  // namespace vx::publish
