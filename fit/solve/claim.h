// What a search has found, and the check that it must pass to be reported.
#pragma once

#include <optional>
#include <vector>

#include "fit/fit_input.h"
#include "fit/solve/lad.h"
#include "fit/solve/response.h"

struct Claim {
  Candidate fit;
  std::vector<int> excused; // p rows
  Wide bound;               // no solution of the model has a smaller objective
};

// Recomputes the objective from the function values alone, in the model's own
// terms. Returns it only if every function is monotone and within its curvature
// bounds and the objective meets the bound, all judged free of scale.
std::optional<Wide> checkedObjective(const FitInput &in,
                                     const Response &response,
                                     const Claim &claim);
