// Finds the optimum of a fit's model (fit/model.h) without handing that model
// to the solver; README.md in this folder tells how.
#pragma once

#include <optional>
#include <vector>

#include "fit/fit_input.h"

struct FitSolution {
  double objective;
  // One per model variable (FitLayout). Selectors are exactly 0 or 1. The model
  // leaves the functions' levels free; here every function but the first is 0
  // at its first breakpoint, or at its second if a wild y pulls the first so
  // far down that single precision would lose the rest.
  std::vector<double> values;
};

// Empty when the model has no solution (p > n) or none could be proven optimal.
// Depends on nothing but `in`. Throws kit::Error when the solver fails.
std::optional<FitSolution> solveFit(const FitInput &in);
