#include "fit/solve/polish.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "fit/solve/sparse_lu.h"

namespace {

using kit::Status;

// Stands in for an infinite bound. With every column boxed, any basis is dual
// feasible once each column is at the bound that its reduced cost favours.
constexpr double kBox = 1e12;
// What rounding may do to a Wide sum, relative to the size of its terms.
constexpr double kRounding = 1e-30;

double largest(std::span<const Wide> numbers) {
  double size = 0.0;
  for (const Wide &number : numbers)
    size = std::max(size, std::fabs(number.rounded()));
  return size;
}

class DualSimplex {
public:
  DualSimplex(const WideLp &lp, double unit, WideSolution &solution)
      : lp_(lp), unit_(unit), rows_(static_cast<int>(solution.prices.size())),
        solution_(solution), statuses_(solution.basis.columns),
        costs_(lp.costs), reducedCosts_(lp.numColumns()), basic_(rows_),
        tolerance_(100.0 * kRounding * lp.numColumns()) {
    // Shifting the costs a little, each the way its column leans, breaks ties.
    std::minstd_rand random; // always the same seed: runs repeat exactly
    const double least = 100.0 * priceRounding();
    for (int j = 0; j < lp.numColumns(); ++j) {
      const double shift = least * (1.0 + double(random()) / random.max());
      if (statuses_[j] != Status::Basic)
        costs_[j] += statuses_[j] == Status::AtUpper ? shift : -shift;
    }
  }

  // Every step starts from a fresh factorisation, so no error builds up.
  void run() {
    const int mostSteps = 200 + 20 * rows_;
    for (int step = 0;; ++step) {
      const SparseLu lu = factor();
      computePrices(lu);
      chooseSides();
      const std::optional<Leaving> leaving = computeValues(lu);
      if (!leaving || step == mostSteps || !pivot(lu, *leaving)) {
        costs_ = lp_.costs;
        return computePrices(lu);
      }
      // An excess this small may be rounding; do not chase it for ever.
      if (std::fabs(leaving->excess) < 1e-20)
        tolerance_ *= 1.3;
    }
  }

private:
  // A basic value beyond its upper bound (excess > 0) or its lower one.
  struct Leaving {
    int row;
    double excess;
  };

  Bounds box(int j) const {
    return {std::max(lp_.bounds[j].lower, -kBox),
            std::min(lp_.bounds[j].upper, kBox)};
  }

  // What rounding may have done to a reduced cost.
  double priceRounding() const {
    return kRounding * std::max(largest(solution_.prices), 1e8 * unit_);
  }

  // A basic row counts as a unit column fixed at 0.
  SparseLu factor() {
    std::vector<int> chosen;
    std::vector<std::vector<Entry>> columns;
    for (int i = 0; i < rows_; ++i)
      if (solution_.basis.rows[i] == Status::Basic) {
        chosen.push_back(-1);
        columns.push_back({{i, 1.0}});
      }
    for (int j = 0; j < lp_.numColumns(); ++j)
      if (statuses_[j] == Status::Basic) {
        chosen.push_back(j);
        columns.emplace_back(lp_.column(j).begin(), lp_.column(j).end());
        statuses_[j] = Status::AtLower; // unless it gets a row
      }
    SparseLu lu(rows_, std::move(columns));
    for (int i = 0; i < rows_; ++i) {
      basic_[i] = lu.columnOf(i) < 0 ? -1 : chosen[lu.columnOf(i)];
      solution_.basis.rows[i] = basic_[i] < 0 ? Status::Basic : Status::AtLower;
      if (basic_[i] >= 0)
        statuses_[basic_[i]] = Status::Basic;
    }
    return lu;
  }

  // Solves for the prices' change, and once more for what rounding left.
  void computePrices(const SparseLu &lu) {
    std::vector<Wide> &prices = solution_.prices;
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<Wide> change(rows_);
      for (int i = 0; i < rows_; ++i)
        if (const int j = basic_[i]; j >= 0)
          change[i] = costs_[j] - dot(lp_.column(j), prices);
      change = lu.solveTransposed(std::move(change));
      for (int i = 0; i < rows_; ++i)
        prices[i] += change[i];
    }
  }

  // Puts each column outside the basis at the bound that the prices favour.
  void chooseSides() {
    const double rounding = priceRounding();
    for (int j = 0; j < lp_.numColumns(); ++j) {
      const Wide reduced = costs_[j] - dot(lp_.column(j), solution_.prices);
      reducedCosts_[j] = reduced;
      if (statuses_[j] != Status::Basic && abs(reduced) > rounding)
        statuses_[j] = reduced > 0.0 ? Status::AtUpper : Status::AtLower;
    }
  }

  // Returns the value furthest beyond its bounds, if any is.
  std::optional<Leaving> computeValues(const SparseLu &lu) {
    std::vector<Wide> &values = solution_.values;
    std::vector<Wide> rest(rows_);
    for (int j = 0; j < lp_.numColumns(); ++j)
      if (statuses_[j] != Status::Basic) {
        values[j] =
            statuses_[j] == Status::AtUpper ? box(j).upper : box(j).lower;
        for (const Entry &entry : lp_.column(j))
          rest[entry.row] -= entry.value * values[j];
      }
    rest = lu.solve(std::move(rest));

    std::optional<Leaving> worst;
    for (int i = 0; i < rows_; ++i) {
      Wide within;
      if (const int j = basic_[i]; j >= 0) {
        values[j] = rest[i];
        within = std::clamp<Wide>(rest[i], box(j).lower, box(j).upper);
      }
      const double excess = (rest[i] - within).rounded();
      if (std::fabs(excess) > (worst ? std::fabs(worst->excess) : tolerance_))
        worst = {i, excess};
    }
    return worst;
  }

  // Moves the prices until enough columns have changed sides to take up the
  // excess; the last of them enters the basis. False if they cannot.
  bool pivot(const SparseLu &lu, const Leaving &leaving) {
    std::vector<Wide> direction(rows_);
    direction[leaving.row] = std::copysign(1.0, leaving.excess);
    direction = lu.solveTransposed(std::move(direction));

    struct Crossing {
      Wide distance;
      double relief;
      int column;
    };
    const double rounding = 10.0 * kRounding * largest(direction);
    std::vector<Crossing> crossings;
    for (int j = 0; j < lp_.numColumns(); ++j) {
      if (statuses_[j] == Status::Basic)
        continue;
      const Wide rate = dot(lp_.column(j), direction);
      const double speed =
          (statuses_[j] == Status::AtUpper ? -rate : rate).rounded();
      if (speed > rounding)
        crossings.push_back({-reducedCosts_[j] / rate,
                             speed * (box(j).upper - box(j).lower), j});
    }
    std::ranges::sort(crossings, {}, &Crossing::distance);

    double excess = std::fabs(leaving.excess) * (1.0 - 1e-14);
    const auto entering =
        std::ranges::find_if(crossings, [&](const Crossing &c) {
          return (excess -= c.relief) <= 0.0;
        });
    if (entering == crossings.end())
      return false;
    for (auto passed = crossings.begin(); passed != entering; ++passed) {
      Status &status = statuses_[passed->column];
      status = status == Status::AtUpper ? Status::AtLower : Status::AtUpper;
    }
    statuses_[entering->column] = Status::Basic;
    const int j = basic_[leaving.row];
    (j >= 0 ? statuses_[j] : solution_.basis.rows[leaving.row]) =
        leaving.excess > 0.0 ? Status::AtUpper : Status::AtLower;
    return true;
  }

  const WideLp &lp_;
  const double unit_;
  const int rows_;
  WideSolution &solution_;
  std::vector<Status> &statuses_;
  std::vector<Wide> costs_, reducedCosts_;
  std::vector<int> basic_; // per row: its column, or -1 if the row is basic
  double tolerance_;       // on the bounds
};

} // namespace

void polish(const WideLp &lp, double unit, WideSolution &solution) {
  DualSimplex(lp, unit, solution).run();
}
