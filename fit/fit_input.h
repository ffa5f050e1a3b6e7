// What defines one fit, for those who build, solve and report its model.
#pragma once

#include "fit/fit_table.h"

struct FitInput {
  FitTable table;
  float beta = 0.0f; // curvature constraints when beta > 0
  int p = 0;         // omitted points when p != 0
};

// How much of an excused row's residual costs nothing, in y's own unit.
inline constexpr double kShiftBound = 1000.0;

// The model's variables in creation order: T function values, indexed like the
// breakpoints, then these families. Rows r count from 0.
class FitLayout {
public:
  explicit FitLayout(const FitInput &in)
      : T_(in.table.T()), n_(in.table.n()), omitting_(in.p != 0) {}
  int errorAbove(int r) const { return T_ + 2 * r; } // y above the fit
  int errorBelow(int r) const { return T_ + 2 * r + 1; }
  int shift(int r) const { return T_ + 2 * n_ + r; }
  int selector(int r) const { return T_ + 3 * n_ + r; }
  int size() const { return T_ + (omitting_ ? 4 : 2) * n_; }

private:
  int T_, n_;
  bool omitting_;
};
