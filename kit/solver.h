// Solves a kit::Model: Clp for a linear model, Cbc for a model with binary
// variables. Nothing is printed on the console. Every solver failure reaches
// the caller as kit::Error.
#pragma once

#include <utility>
#include <vector>

#include "kit/model.h"

namespace kit {

// How Clp solves a linear model (or the final linear solve of a model with
// binaries): chosen by size, or forced, e.g. for a measurement.
enum class LpMethod : char {
  Automatic,      // by the model's size
  Primal,         // primal simplex on the model as it is
  PresolvedPrimal // presolve, idiot crash, primal simplex
};

struct SolveOptions {
  // Columns fixed at a value for the solve only; the model itself is not
  // changed. The caller must only fix columns where doing so keeps an optimal
  // solution of the model (e.g. a free level that the objective ignores).
  std::vector<std::pair<int, double>> fixed;
  // A starting point, one value per variable in creation order; ignored when
  // empty. A model with binaries takes it as Cbc's first incumbent when it is
  // feasible; a linear model starts the primal simplex from it (a values
  // pass), which pays when the point is close to an optimum.
  std::vector<double> start;
  LpMethod lpMethod = LpMethod::Automatic;
};

class Solver {
public:
  explicit Solver(const Model &model);

  // True when a solution is held (proven optimal). False when the model has
  // none (infeasible, unbounded).
  bool solve(const SolveOptions &options = {});

  double objectiveValue() const; // objective of the held solution
  // One value per model variable, creation order.
  const std::vector<double> &values() const;

  // Seconds spent inside the solver library by the last solve().
  double solverSeconds() const { return solverSeconds_; }

private:
  const Model &model_;
  bool hasSolution_ = false;
  double objective_ = 0.0;
  std::vector<double> values_;
  double solverSeconds_ = 0.0;
};

} // namespace kit
