#pragma once
// The user locale's pieces used in the file list: before-noon and after-noon
// designators, the time separator, and thousands grouping. Texts are in the
// ANSI code page.
#include <cstdint>
#include <string>

namespace vx {

struct TimeDesignators {
  std::string Am;
  std::string Pm;
  std::string Separator;
};

TimeDesignators UserTimeDesignators();

// The number with the user's thousands separator and no decimals ("0,").
std::string FormatThousands(std::int64_t value);

}  // namespace vx
