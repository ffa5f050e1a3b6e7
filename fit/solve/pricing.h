// Holds a dual solution against every function that the model allows for one
// variable: how much could any of them still gain, and where?
#pragma once

#include <span>
#include <vector>

#include "fit/solve/shape.h"

struct Pricing {
  // No allowed function gains more than this per unit of its total rise.
  double gain = 0.0;
  // Per gap: the gain from opening it, for a free gap, or from opening the
  // chain that begins with it.
  std::vector<double> opening;
  // Per gap of a chain: the gain from bending upwards into it as far as
  // allowed; negative where bending downwards gains.
  std::vector<double> bending;
};

// pulls: per breakpoint, the sum of its rows' multipliers. riseWorth: what a
// unit of total rise is worth by loosening the curvature bounds. Any riseWorth
// gives a valid gain; the optimal dual solution's gives 0.
Pricing price(const Shape &shape, std::span<const Wide> pulls, Wide riseWorth);
