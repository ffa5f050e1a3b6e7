// The best choice of p rows to excuse, by branch and bound over groups of rows.
#pragma once

#include "fit/fit_input.h"
#include "fit/solve/claim.h"
#include "fit/solve/response.h"

// For 1 <= p <= n and at least one variable.
Claim chooseOmission(const FitInput &in, const Response &response);
