#include "fit/predictor.h"

#include "fit/running_sum.h"

namespace {

// The line of the segment that holds x, or beyond the range the line of the
// first or the last segment extended. Each segment's direction is its own.
std::optional<double> endSegmentRule(const float *bp, const float *fv, int b,
                                     int c, double x) {
  for (int j = 0; j + 1 < c; ++j) {
    const double lo = bp[b + j], hi = bp[b + j + 1];
    const double ylo = fv[b + j], yhi = fv[b + j + 1];
    const bool first = j == 0, last = j == c - 2;
    const bool matches =
        hi > lo ? (first && x < lo) || (last && x > hi) || (lo <= x && x <= hi)
                : (first && x > lo) || (last && x < hi) || (hi <= x && x <= lo);
    if (matches)
      return ((yhi - ylo) * (x - lo)) / (hi - lo) + ylo;
  }
  return std::nullopt;
}

} // namespace

void getPredictedValues(const float *breakpoints, const float *fitted,
                        float *heldOut, const int *counts, int W) {
  predictHeldOut(breakpoints, fitted, heldOut, counts, W, endSegmentRule);
}
