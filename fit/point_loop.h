// The point loop: one fit over all rows, or one fit per held-out row.
#pragma once

#include "fit/datafile.h"
#include "fit/dialogue.h"
#include "fit/settings.h"

// Builds, exports, solves and reports every fit. A fit that fails is reported
// on standard error and the loop goes on. Returns the exit status: 1 when the
// result file cannot be created or written, which ends the loop; otherwise 0.
int runPointLoop(const ProgramSettings &settings, const Answers &answers,
                 const DataTable &data);
