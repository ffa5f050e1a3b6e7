/*
 * Sums the fitted functions at a held-out row, asking the rule for each variable's value and
 * falling back where it gives none.
 */
#include "fit/running_sum.h"

#include <iostream>
#include <limits>

void predictHeldOut(const float *breakpoints, const float *fitted,
                    float *heldOut, const int *counts, int W,
                    SegmentRule rule) {
  const int m = W / 2;
  double sum = 0.0;
  for (int v = 0, b = 0; v < m - 1; b += counts[v], ++v) {
    const int c = counts[v];
    const std::optional<double> value =
        rule(breakpoints, fitted, b, c, heldOut[v + 2]);
    if (value)
      sum += *value;
    else if (c == 1)
      sum += fitted[b];
    else
      sum += std::numeric_limits<double>::quiet_NaN();
    std::cout << sum << std::endl;
  }
  heldOut[m + 1] = static_cast<float>(sum);
  // Subtracts the stored float, not sum, so the residual matches the rounded prediction.
  heldOut[m + 2] = heldOut[1] - heldOut[m + 1];
}
