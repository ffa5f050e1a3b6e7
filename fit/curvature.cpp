/*
 * Turns one variable's breakpoints into curvature coefficients, using gaps rescaled by the full
 * breakpoint range.
 */
#include "fit/curvature.h"

std::vector<CurvatureBound> curvatureBounds(const FitInput &in, int v) {
  std::vector<CurvatureBound> bounds;
  if (!(in.beta > 0.0f))
    return bounds;
  const auto B =
      in.table.breakpoints().subspan(in.table.base(v), in.table.counts()[v]);
  const auto position = [B](std::size_t i) {
    return (B[i] - B.front()) / (B.back() - B.front());
  };
  for (std::size_t i = 1; i + 1 < B.size(); ++i) {
    const float d1 = position(i) - position(i - 1);
    const float d2 = position(i + 1) - position(i);
    // Breakpoints 0, 1, 4 with beta = 2 give d1 = 0.25, d2 = 0.75, c = 0.09375.
    bounds.push_back({d1, d2, ((in.beta * d1) * d1) * d2});
  }
  return bounds;
}
