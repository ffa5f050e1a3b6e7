// The last steps to the optimum, by a plain dual simplex in Wide numbers. It
// sees what the double-precision solver's tolerances hide, but is far slower
// per step, so it is meant to start from that solver's basis.
#pragma once

#include "fit/solve/wide_lp.h"

// Replaces the solution by an optimal one, starting from its basis, which need
// be neither feasible nor regular. `unit` is the size of a typical reduced
// cost. The number of steps is limited, so the caller checks the result.
void polish(const WideLp &lp, double unit, WideSolution &solution);
