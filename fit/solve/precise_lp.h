// A Wide linear program (fit/solve/wide_lp.h) that is built, solved, changed
// and solved again: quickly in double precision, and precisely on demand.
#pragma once

#include <span>
#include <vector>

#include "fit/solve/wide_lp.h"
#include "kit/solver.h"

class PreciseLp {
public:
  // Building. The prices and statuses given are where the solve starts.
  void clear();
  int addRow(Wide price, kit::Status status);
  int addColumn(Wide cost, Bounds bounds, kit::Status status,
                std::span<const Entry> entries);
  void setBounds(int column, Bounds bounds) { lp_.bounds[column] = bounds; }

  // Solves to about double precision; `unit` is the size of a typical reduced
  // cost. The result is only a claim: the caller checks it.
  void solve(double unit);
  // Goes on to Wide precision.
  void refine();
  int refinements() const { return refinements_; } // since the last solve

  const WideSolution &solution() const { return solution_; }
  // The most by which the values miss an equation or a bound.
  double valueError() const;

private:
  void load();
  void updateReducedCosts();
  double priceError() const;
  bool correct(double unit);
  bool settle(double unit);

  WideLp lp_;
  WideSolution solution_;
  std::vector<double> reducedCosts_; // at the solution's prices
  double unit_ = 1.0;
  int refinements_ = 0;
  bool loaded_ = false;

  kit::SparseMatrix rounded_; // the entries, for the solver
  kit::Solver solver_;
};
