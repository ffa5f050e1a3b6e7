// The Wide arithmetic and the simplex that works in it, on programs whose
// optimum double precision cannot see.
#include <gtest/gtest.h>

#include "fit/solve/polish.h"

namespace {

using kit::Status;

TEST(Wide, KeepsAboutThirtyDigits) {
  EXPECT_NEAR(((Wide(1e15) + 1e-9) * 3.0 - 3e15).rounded(), 3e-9, 1e-16);
  const Wide third = Wide(1.0) / 3.0;
  EXPECT_LT(abs(third * 3.0 - 1.0).rounded(), 1e-31);
  EXPECT_GT(third, third - 1e-30);
}

// The dual of fitting a line to five points, two of them off it, with x so
// close to 1 that all the columns are equal in double precision.
TEST(Polish, ReachesTheOptimumFromAnyBasis) {
  WideLp lp;
  const double y[] = {0, 50, 2, -7, 4};
  for (int r = 0; r < 5; ++r) {
    lp.entries.insert(lp.entries.end(),
                      {{0, 1.0}, {1, Wide(1.0) + r * 0x1p-60}});
    lp.start.push_back(2 * r + 2);
    lp.costs.push_back(y[r]);
    lp.bounds.push_back({-1, 1});
  }
  const Status in = Status::Basic, out = Status::AtLower;
  const kit::Basis starts[] = {
      {{out, out, out, out, out}, {in, in}},   // no columns
      {{out, in, out, in, out}, {out, out}},   // the wrong ones
      {{in, in, in, in, out}, {out, in}},      // too many
      {{out, in, out, out, out}, {out, out}}}; // too few
  for (const kit::Basis &start : starts) {
    WideSolution solution{std::vector<Wide>(2), std::vector<Wide>(5), start};
    polish(lp, 1.0, solution);
    Wide primal, dual;
    for (int r = 0; r < 5; ++r) {
      primal += abs(y[r] - dot(lp.column(r), solution.prices));
      dual += solution.values[r] * y[r];
    }
    EXPECT_NEAR(primal.rounded(), 59.0, 1e-9);
    EXPECT_NEAR(dual.rounded(), 59.0, 1e-9);
  }
}

} // namespace
