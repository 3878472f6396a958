#pragma once
// The date column's text "yyyy-mm-dd ampmhh:nn": a 12-hour clock with the
// user locale's before-noon and after-noon designators and time separator.
// For display only; freshness is decided on time values (see freshness.h).
#include <string>

#include "sys/file_time.h"
#include "sys/locale_format.h"

namespace vx {

std::string FormatDateText(const CivilTime& local, const TimeDesignators& designators);

}  // namespace vx
