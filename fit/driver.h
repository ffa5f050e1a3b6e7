// The one driver of both programs: dialogue, data file, point loop.
#pragma once

#include "fit/settings.h"

// Runs the whole program on standard input and output; returns the exit
// status.
int runFitProgram(const ProgramSettings &settings);
