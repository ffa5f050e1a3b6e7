// The model of one fit: the monotone additive piecewise-linear
// least-absolute-deviation program, with omitted points (a mixed 0-1 program)
// when p != 0 and curvature constraints when beta > 0.
#pragma once

#include "fit/fit_input.h"
#include "kit/model.h"

// The variables stand in the order of FitLayout.
kit::Model buildFitModel(const FitInput &in);
