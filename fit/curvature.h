// The coefficients of the curvature constraints. They are formed in single
// precision, here only, so that the model and the solve agree to the last bit.
#pragma once

#include <vector>

#include "fit/fit_input.h"

// At an interior breakpoint i, with R = f[last] - f[first]:
//   |d1 (f[i+1] - f[i]) - d2 (f[i] - f[i-1])| <= c R.
struct CurvatureBound {
  float d1, d2; // gaps before and after, on breakpoints rescaled to 0..1
  float c;
};

// One bound per interior breakpoint of variable v, in rank order; none unless
// beta > 0.
std::vector<CurvatureBound> curvatureBounds(const FitInput &in, int v);
