#pragma once
// The pieces of a check row that every update source shares: the "no such
// file" row, and the decision against the desk's own copy by its time.
// Each decision is logged with what it rests on.
#include "core/checked_file.h"
#include "core/run_settings.h"
#include "worker/pass_log.h"

namespace vx {

// A missing file, a refused name (no request may carry it) and a name not
// asked all show as the server's "no such file".
void MarkMissing(CheckedFile& file);

// A name that is never asked about: the "no such file" row, and the log
// says why.
void MarkNotAsked(CheckedFile& file, NotAskedBecause why);

// A file the server has is current when the local copy is as new, to the
// minute. Logs the decision with both times.
void DecideAgainstLocalCopy(const RunSettings& settings, CheckedFile& file);

}  // namespace vx
