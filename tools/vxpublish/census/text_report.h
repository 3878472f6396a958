#pragma once
// The census for a terminal: the counts, the desks in trouble with their
// reasons, and the stale desks (the first kStaleShown of them).
#include <ostream>

#include "census/summary.h"

namespace vx::publish::census {

inline constexpr std::size_t kStaleShown = 50;

void WriteTextReport(const CensusSummary& summary, std::ostream& out);

}  // namespace vx::publish::census
