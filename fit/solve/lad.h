// The least-absolute-deviation fit for a given choice of excused rows: grows
// the functions' outlines until the dual solution holds for the whole model.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "fit/fit_input.h"
#include "fit/solve/outline.h"
#include "fit/solve/precise_lp.h"
#include "fit/solve/response.h"

// Functions that the model allows, and how they fit the centred y.
struct Candidate {
  std::vector<Wide> values;    // indexed like the breakpoints
  std::vector<Wide> residuals; // per row
  Wide objective;              // the model's, for the rows then excused
  Wide rise;                   // the functions' total rises, added up
};

class LadSolver {
public:
  // For a caller who compares the optimum with a value: the solve ends as soon
  // as the bound reaches it.
  struct Cutoff {
    Wide value;
    bool solveIfBelow; // or end at the first candidate below the value, too
  };
  struct Result {
    Candidate best;
    Wide bound; // no allowed functions do better
  };

  LadSolver(const FitInput &in, const Response &response);

  // These rows, and no others, pay only for their residual beyond kShiftBound.
  void excuse(std::span<const int> rows);
  // Minimises the objective plus about penalty * rise from now on. The bound
  // then no longer speaks of the model.
  void penaliseRise(double penalty) { risePenalty_ = penalty; }

  // Goes on from the previous solve, until best and bound meet, the cutoff is
  // decided, or nothing helps any more.
  Result solve(std::optional<Cutoff> cutoff = std::nullopt);

private:
  struct Dual {
    Wide bound;
    std::vector<Pricing> pricings; // per variable
  };
  // The columns of a data row. The last two, its tails, carry the multiplier of
  // an excused row whose residual is beyond kShiftBound on that side; they are
  // left out until some excused row's is.
  enum Part { Whole, Above, Below };
  int numParts() const { return tails_ ? 3 : 1; }
  int column(int row, int part) const {
    return firstDataColumn_ + part * table_.n() + row;
  }

  void buildLp();
  void keepBasis();
  void solveLp();
  Candidate readCandidate();
  Wide multiplier(int row) const;
  Dual readDual(const Candidate &latest) const;
  bool addTails(const Candidate &latest);
  bool growOutlines(const Dual &dual);

  const FitTable &table_;
  const Response &response_;
  const bool curved_;
  std::vector<char> excused_;
  double risePenalty_ = 0.0;

  std::vector<Outline> outlines_;
  std::vector<Curve> curves_; // the latest solution
  double unit_;               // its typical residual

  PreciseLp lp_;
  bool tails_ = false;
  int firstDataColumn_ = 0;
  std::vector<int> penaltyColumns_;
  std::vector<kit::Status> dataStatuses_;
};
