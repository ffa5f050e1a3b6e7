/*
 * Centres y on its lower median and takes from the distances to it the scale for both tolerances.
 * The constructor must find the centre first, as the distances depend on it. Residuals are then
 * formed from the centred y, so the values passed in must leave the centre out too.
 */
#include "fit/solve/response.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

double lowerMedian(std::vector<double> values) {
  // Of 4 values this picks index 1, the second smallest; an empty vector would wrap the
  // subtraction.
  const auto middle = values.begin() + (values.size() - 1) / 2;
  std::ranges::nth_element(values, middle);
  return *middle;
}

} // namespace

Response::Response(const FitTable &table) {
  std::vector<double> observed, distances;
  for (int r = 0; r < table.n(); ++r)
    observed.push_back(table.y(r));
  if (table.K() > 0)
    centre = lowerMedian(observed);
  for (double value : observed) {
    y.push_back(Wide(value) - centre);
    // Zeros are left out, or the spread would be 0 once most y equal the centre.
    if (value != centre)
      distances.push_back(std::fabs(value - centre));
  }
  if (!distances.empty()) {
    spread = lowerMedian(distances);
    range = std::ranges::max(distances);
  }
  if (distances.empty() && centre != 0.0)
    spread = std::fabs(centre);
  // A lone y apart from all the others may be a wild one: it sets no scale.
  if (distances.size() == 1)
    spread = std::clamp(std::fabs(centre), 1e-15 * range, range);
}

std::vector<Wide> Response::residuals(const FitTable &table,
                                      std::span<const Wide> values) const {
  std::vector<Wide> rest = y;
  for (int r = 0; r < table.n(); ++r)
    for (int position : table.positions(r))
      rest[r] -= values[position];
  return rest;
}

double Response::negligible(Wide objective) const {
  // The last term keeps this above 0 for a perfect fit.
  return 1e-9 * std::min(objective.rounded(), spread * y.size()) +
         1e-13 * spread;
}

double Response::acceptable(Wide objective) const {
  // The second term takes over once the objective falls below 0.001 * spread.
  return std::max(5e-7 * objective.rounded(), 5e-10 * spread);
}

std::vector<int> largestFirst(const std::vector<Wide> &residuals) {
  std::vector<int> order(residuals.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so rows of equal size stay in row order.
  std::ranges::stable_sort(order, [&](int a, int b) {
    return abs(residuals[a]) > abs(residuals[b]);
  });
  return order;
}
