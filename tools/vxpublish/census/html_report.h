#pragma once
// The census as one self-contained page: inline style, no script, no font
// or picture from elsewhere. An SVG chart shows each publication's share of
// the desks seen on each day of the window; the tables below hold what the
// text report holds.
#include <ostream>

#include "census/summary.h"

namespace vx::publish::census {

void WriteHtmlReport(const CensusSummary& summary, std::ostream& out);

}  // namespace vx::publish::census
