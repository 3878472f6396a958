#pragma once
// The census as one JSON object (its fields: docs/census.md). Every text in
// it comes from a report that read as one (hex ids, digits, known words),
// so nothing from a log line reaches the output unchecked.
#include <ostream>

#include "census/summary.h"

namespace vx::publish::census {

void WriteJsonReport(const CensusSummary& summary, std::ostream& out);

}  // namespace vx::publish::census
