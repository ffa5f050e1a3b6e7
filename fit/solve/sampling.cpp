#include "fit/solve/sampling.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using kit::Status;
using Outcome = kit::LpSolution::Outcome;

// The numbers were tuned on fits of 5,000 to 54,000 rows.
// A sample holds all the columns nearest to changing sides, this many,
constexpr int kNearAtLeast = 1000, kNearPerRow = 6;
// and at least about this many of the columns of every row.
constexpr int kSampledPerRow = 12;
constexpr int kMostPasses = 30;

// Some of the columns; the others stay at their bounds, in the right-hand side.
struct Sample {
  std::vector<int> columns;
  kit::SparseMatrix matrix;
  kit::LpVectors lp;
  kit::Basis basis;
};

class Sampler {
public:
  Sampler(const kit::SparseMatrix &matrix, const kit::LpVectors &lp,
          kit::Basis &basis)
      : matrix_(matrix), lp_(lp), basis_(basis), reducedCosts_(lp.cost),
        rowSizes_(matrix.rows) {
    for (int row : matrix.row)
      ++rowSizes_[row];
  }

  // Works on one sample, for about as many steps as leave it a fair one; false
  // when another would not help.
  bool pass(int near) {
    Sample sample = draw(near);
    if (2 * sample.columns.size() > reducedCosts_.size())
      return false;
    solver_.load(sample.matrix);
    const kit::LpSolution solution =
        solver_.solve(sample.lp, sample.basis, 10 + matrix_.rows);
    if (solution.outcome == Outcome::Failed) // the next sample may be luckier
      return true;
    basis_.rows = sample.basis.rows;
    for (std::size_t k = 0; k < sample.columns.size(); ++k)
      basis_.columns[sample.columns[k]] = sample.basis.columns[k];
    return reprice(solution.prices) > 0 || solution.outcome != Outcome::Optimal;
  }

private:
  int numColumns() const { return static_cast<int>(reducedCosts_.size()); }
  bool atEndOfBox(int j) const {
    return basis_.columns[j] != Status::Basic &&
           lp_.upper[j] - lp_.lower[j] < kit::infinity;
  }

  // Moves each boxed column to the bound that the prices favour; returns how
  // many moved.
  int reprice(const std::vector<double> &prices) {
    int moved = 0;
    for (int j = 0; j < numColumns(); ++j) {
      double reduced = lp_.cost[j];
      for (int k = matrix_.start[j]; k < matrix_.start[j + 1]; ++k)
        reduced -= matrix_.value[k] * prices[matrix_.row[k]];
      reducedCosts_[j] = reduced;
      if (atEndOfBox(j) && lp_.lower[j] < lp_.upper[j] &&
          std::fabs(reduced) > kit::Solver::kTolerance) {
        const Status favoured = reduced > 0 ? Status::AtUpper : Status::AtLower;
        moved += basis_.columns[j] != favoured;
        basis_.columns[j] = favoured;
      }
    }
    return moved;
  }

  // How many columns column j stands for if it is drawn: the further its
  // reduced cost is from changing sign, the more; but no row is left bare.
  double weight(int j, double nearLimit) const {
    if (!atEndOfBox(j))
      return 1.0;
    const double distance = reducedCosts_[j] / nearLimit;
    double weight = distance * distance;
    for (int k = matrix_.start[j]; k < matrix_.start[j + 1]; ++k)
      weight =
          std::min(weight, double(rowSizes_[matrix_.row[k]]) / kSampledPerRow);
    return std::max(weight, 1.0);
  }

  // Takes the `near` columns closest to changing sides and a thinning share of
  // the others, whose boxes are widened to make up for those left out.
  Sample draw(int near) {
    std::vector<double> distances;
    for (double reduced : reducedCosts_)
      distances.push_back(std::fabs(reduced));
    std::ranges::nth_element(distances, distances.begin() + near);
    const double nearLimit = distances[near] + kit::Solver::kTolerance;

    Sample s{{},
             {matrix_.rows, {0}, {}, {}},
             {{}, {}, {}, lp_.rhs},
             {{}, basis_.rows}};
    for (int j = 0; j < numColumns(); ++j) {
      const int begin = matrix_.start[j], end = matrix_.start[j + 1];
      const bool atUpper = basis_.columns[j] == Status::AtUpper;
      double lower = lp_.lower[j], upper = lp_.upper[j];
      if (const double w = weight(j, nearLimit); w > 1.0) {
        if (w * random_() > std::minstd_rand::max()) {
          for (int k = begin; k < end; ++k)
            s.lp.rhs[matrix_.row[k]] -=
                matrix_.value[k] * (atUpper ? upper : lower);
          continue;
        }
        if (atUpper)
          lower = upper - w * (upper - lower);
        else
          upper = lower + w * (upper - lower);
      }
      s.columns.push_back(j);
      for (int k = begin; k < end; ++k) {
        s.matrix.row.push_back(matrix_.row[k]);
        s.matrix.value.push_back(matrix_.value[k]);
      }
      s.matrix.start.push_back(static_cast<int>(s.matrix.row.size()));
      s.lp.cost.push_back(lp_.cost[j]);
      s.lp.lower.push_back(lower);
      s.lp.upper.push_back(upper);
      s.basis.columns.push_back(basis_.columns[j]);
    }
    return s;
  }

  const kit::SparseMatrix &matrix_;
  const kit::LpVectors &lp_;
  kit::Basis &basis_;
  std::vector<double> reducedCosts_;
  std::vector<int> rowSizes_;
  std::minstd_rand random_; // always the same seed: runs repeat exactly
  kit::Solver solver_;
};

} // namespace

void improveBasisBySampling(const kit::SparseMatrix &matrix,
                            const kit::LpVectors &lp, kit::Basis &basis) {
  const std::size_t near =
      kNearAtLeast + std::size_t(kNearPerRow) * matrix.rows;
  if (lp.cost.size() < 3 * near) // a sample would hardly be smaller
    return;
  Sampler sampler(matrix, lp, basis);
  for (int k = 0; k < kMostPasses && sampler.pass(static_cast<int>(near));
       ++k) {
  }
}
