#include "fit/solve/precise_lp.h"

#include <algorithm>
#include <cmath>

#include "fit/solve/polish.h"
#include "fit/solve/sampling.h"

namespace {

// The largest cost, in units, that the solver gets to see.
constexpr double kHorizon = 1e11;
constexpr int kMostCorrections = 6;

} // namespace

void PreciseLp::clear() {
  lp_.start.resize(1);
  lp_.entries.clear(); // keeping its memory
  lp_.costs.clear();
  lp_.bounds.clear();
  solution_ = {};
  loaded_ = false;
}

int PreciseLp::addRow(Wide price, kit::Status status) {
  solution_.prices.push_back(price);
  solution_.basis.rows.push_back(status);
  return static_cast<int>(solution_.prices.size()) - 1;
}

int PreciseLp::addColumn(Wide cost, Bounds bounds, kit::Status status,
                         std::span<const Entry> entries) {
  lp_.entries.insert(lp_.entries.end(), entries.begin(), entries.end());
  lp_.start.push_back(static_cast<int>(lp_.entries.size()));
  lp_.costs.push_back(cost);
  lp_.bounds.push_back(bounds);
  solution_.values.emplace_back();
  solution_.basis.columns.push_back(status);
  return lp_.numColumns() - 1;
}

void PreciseLp::load() {
  rounded_.rows = static_cast<int>(solution_.prices.size());
  rounded_.start = lp_.start;
  rounded_.row.clear();
  rounded_.value.clear();
  for (const Entry &entry : lp_.entries) {
    rounded_.row.push_back(entry.row);
    rounded_.value.push_back(entry.value.rounded());
  }
  solver_.load(rounded_);
  updateReducedCosts();
  loaded_ = true;
}

void PreciseLp::updateReducedCosts() {
  reducedCosts_.clear();
  for (int j = 0; j < lp_.numColumns(); ++j)
    reducedCosts_.push_back(
        (lp_.costs[j] - dot(lp_.column(j), solution_.prices)).rounded());
}

// At an optimum a reduced cost is 0 unless it presses its column against the
// bound where the column stands. Returns the most by which one misses that.
double PreciseLp::priceError() const {
  double error = 0.0;
  for (int j = 0; j < lp_.numColumns(); ++j) {
    const kit::Status status = solution_.basis.columns[j];
    if (lp_.bounds[j].lower == lp_.bounds[j].upper)
      continue;
    if (status != kit::Status::AtUpper)
      error = std::max(error, reducedCosts_[j]);
    if (status != kit::Status::AtLower)
      error = std::max(error, -reducedCosts_[j]);
  }
  return error;
}

// With the reduced costs in place of the costs, the program has the same
// optimal values, and its prices are what ours lack. So the solver works near
// the origin however large the prices are, and on any scale that we choose.
bool PreciseLp::correct(double unit) {
  kit::LpVectors lp;
  lp.rhs.resize(solution_.prices.size());
  for (int j = 0; j < lp_.numColumns(); ++j) {
    lp.cost.push_back(std::clamp(reducedCosts_[j] / unit, -kHorizon, kHorizon));
    lp.lower.push_back(lp_.bounds[j].lower);
    lp.upper.push_back(lp_.bounds[j].upper);
  }
  kit::Basis basis = solution_.basis;
  improveBasisBySampling(rounded_, lp, basis);
  // Far more steps than a solve needs; the limit only ends one that cycles.
  const int mostSteps = 1000 + 20 * std::min(lp_.numColumns(), 10'000'000);
  const kit::LpSolution step = solver_.solve(lp, basis, mostSteps);
  if (step.outcome != kit::LpSolution::Outcome::Optimal)
    return false;

  solution_.basis = std::move(basis);
  std::ranges::copy(step.values, solution_.values.begin());
  for (std::size_t i = 0; i < step.prices.size(); ++i)
    solution_.prices[i] += Wide(step.prices[i]) * unit;
  updateReducedCosts();
  return true;
}

// Corrects until the prices are right on the scale of `unit`. One correction is
// enough unless they have far to go, as when the fit follows a wild y.
bool PreciseLp::settle(double unit) {
  double scale = unit;
  for (int k = 0; k < kMostCorrections && correct(scale); ++k) {
    const double error = priceError();
    if (error <= 1e-6 * unit)
      return true;
    scale = std::max(unit, 1e-4 * error);
  }
  return false;
}

void PreciseLp::solve(double unit) {
  if (!loaded_)
    load();
  unit_ = unit;
  refinements_ = 0;
  if (!settle(unit))
    refine();
}

void PreciseLp::refine() {
  polish(lp_, unit_, solution_);
  updateReducedCosts();
  ++refinements_;
}

double PreciseLp::valueError() const {
  double error = 0.0;
  std::vector<Wide> sums(solution_.prices.size());
  for (int j = 0; j < lp_.numColumns(); ++j) {
    const Wide value = solution_.values[j];
    const auto [lower, upper] = lp_.bounds[j];
    error = std::max(
        error, abs(value - std::clamp<Wide>(value, lower, upper)).rounded());
    for (const Entry &entry : lp_.column(j))
      sums[entry.row] += entry.value * value;
  }
  for (const Wide &sum : sums)
    error = std::max(error, abs(sum).rounded());
  return error;
}
