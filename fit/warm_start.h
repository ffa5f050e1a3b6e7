// A starting point for the simplex: the additive monotone least-squares fit,
// which lies close to the least-absolute-deviation optimum.
#pragma once

#include <vector>

#include "fit/model.h"

// Values for the T function-value variables and the 2n error variables of the
// model without omitted points: each function fitted by pool-adjacent-
// violators on the partial residuals of the others (a few backfitting
// sweeps), every function's level but the first's set to 0 at its first
// breakpoint as the solve pins it, and each row's error variables set to its
// residual. The point satisfies the fit equations and the monotonicity
// constraints, not the curvature constraints.
std::vector<double> monotoneLeastSquaresStart(const FitInput &in);
