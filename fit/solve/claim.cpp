/*
 * Rechecks a claimed fit from its function values: each function must pass isAllowed, then the
 * objective is rebuilt from fresh residuals and compared with the claimed bound.
 */
#include "fit/solve/claim.h"

#include <span>

#include "fit/curvature.h"

namespace {

bool isAllowed(const FitInput &in, int v, std::span<const Wide> values) {
  const auto f = values.subspan(in.table.base(v), in.table.counts()[v]);
  // What rounding may have done to a difference of two values.
  const Wide rounding = (abs(f.front()) + abs(f.back())) * 1e-29;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (!(f[i] - f[i - 1] >= -rounding))
      return false;
  const Wide rise = (f.back() - f.front()) * (1.0 + 1e-12);
  std::size_t i = 0;
  for (const auto [d1, d2, c] : curvatureBounds(in, v)) {
    ++i;
    // The same expression as in the model's curvature rows, at interior breakpoint i.
    const Wide bend = (f[i + 1] - f[i]) * d1 - (f[i] - f[i - 1]) * d2;
    if (!(abs(bend) <= rise * c + rounding * (d1 + d2)))
      return false;
  }
  return true;
}

} // namespace

std::optional<Wide> checkedObjective(const FitInput &in,
                                     const Response &response,
                                     const Claim &claim) {
  const std::vector<Wide> &values = claim.fit.values;
  for (int v = 0; v < in.table.K(); ++v)
    if (!isAllowed(in, v, values))
      return std::nullopt;
  std::vector<Wide> errors = response.residuals(in.table, values);
  for (int r : claim.excused)
    errors[r] = beyondShift(errors[r]);
  Wide objective;
  for (const Wide &error : errors)
    objective += abs(error);
  // An objective clearly below the bound fails too, since the two would contradict each other.
  if (!(abs(objective - claim.bound) <= response.acceptable(objective)))
    return std::nullopt;
  return objective;
}
