#pragma once
// How fetching one entry into the staging folder ended (worker/staging.h).
namespace vx {

enum class StageResult { Staged, Failed, Altered };

}  // namespace vx
