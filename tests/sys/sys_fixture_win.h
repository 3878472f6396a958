#pragma once
// Helpers for the OS-layer tests under Windows.
#include <string>

namespace vx::test {

// The folder holding this test program, ending in "\".
std::string ProgramFolder();

}  // namespace vx::test
