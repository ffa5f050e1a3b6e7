/*
 * Supplies the chord rule that getPredictedValues hands to predictHeldOut. The rule walks the c
 * breakpoints that start at index b and yields an interpolated value, a chord value or nothing.
 */
#include "fit/predictor.h"

#include <iostream>

#include "fit/running_sum.h"

namespace {

// Interpolation on the first segment that holds x; beyond either end, the
// chord through the first and last breakpoints, with a three-line trace.
std::optional<double> chordRule(const float *bp, const float *fv, int b, int c,
                                double x) {
  for (int j = 0; j + 1 < c; ++j) {
    const double lo = bp[b + j], hi = bp[b + j + 1];
    const double ylo = fv[b + j], yhi = fv[b + j + 1];
    const bool rising = hi > lo;
    const bool beforeFirst = j == 0 && (rising ? x < lo : x > lo);
    const bool afterLast = j == c - 2 && (rising ? x > hi : x < hi);
    if (beforeFirst || afterLast) {
      const double x1 = bp[b], y1 = fv[b];
      const double x3 = bp[b + c - 1], y3 = fv[b + c - 1];
      // The end segment's own slope plays no part: with breakpoints 0, 2, 4 and values 0, 6, 8, x
      // = 5 gives 8 * 5 / 4 = 10, not 9.
      const double y2 = ((y3 - y1) * (x - x1)) / (x3 - x1) + y1;
      std::cout << c << std::endl;
      std::cout << b + c - 1 << std::endl;
      std::cout << " x1: " << x1 << " x2: " << x << " x3: " << x3
                << " y1: " << y1 << " y2: " << y2 << " y3: " << y3 << std::endl;
      return y2;
    }
    if ((x >= lo && x <= hi) || (x <= lo && x >= hi))
      return ((yhi - ylo) * (x - lo)) / (hi - lo) + ylo;
  }
  // With fewer than two breakpoints there is no segment, so no prediction.
  return std::nullopt;
}

} // namespace

void getPredictedValues(const float *breakpoints, const float *fitted,
                        float *heldOut, const int *counts, int W) {
  predictHeldOut(breakpoints, fitted, heldOut, counts, W, chordRule);
}
