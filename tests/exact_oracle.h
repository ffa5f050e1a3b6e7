// The optimum of a fit's model in rational arithmetic, by GLPK's exact simplex
// and by trying every choice of rows to excuse. It states the model afresh and
// shares no code with the programs.
#pragma once

#include "problem.h"

double exactOptimum(const Problem &problem);

// The accuracy that the programs promise: 1e-6 of the optimum, or 1e-9 of y's
// typical distance from its median.
double promisedAccuracy(const Problem &problem, double optimum);
