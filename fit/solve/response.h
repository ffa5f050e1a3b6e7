// The observed y of a fit, centred, with the scale by which accuracy is judged.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "fit/fit_input.h"
#include "fit/solve/wide.h"

struct Response {
  explicit Response(const FitTable &table);

  // Per row, y less the functions' values (indexed like the breakpoints).
  std::vector<Wide> residuals(const FitTable &table,
                              std::span<const Wide> values) const;

  // Objectives that differ by less than this count as equal. It is far finer
  // than acceptable(), and a wild y does not coarsen it.
  double negligible(Wide objective) const;
  // The most by which a reported objective may exceed its lower bound.
  double acceptable(Wide objective) const;

  double centre = 0.0; // the median; 0 when there is no function to carry it
  double spread = 1.0; // the median distance from it, of those that are not 0
  double range = 0.0;  // the largest distance from it
  std::vector<Wide> y; // less the centre
};

// The part of its residual for which an excused row still pays.
inline Wide beyondShift(Wide residual) {
  return residual - std::clamp<Wide>(residual, -kShiftBound, kShiftBound);
}

// The rows in order of their residuals' size.
std::vector<int> largestFirst(const std::vector<Wide> &residuals);
