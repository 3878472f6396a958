#pragma once
// Paths in the server folder as the system writes them.
#include <string>

namespace vx::publish {

// The system's separator between folders: '\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// `folder` and `name` with the system's separator between them (none added
// when `folder` already ends in one).
std::string Join(const std::string& folder, const std::string& name);

}  // namespace vx::publish
