// The solver adapter: optimum and prices of a small program, restarts from a
// basis, programs without an optimum, input it cannot take, and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "kit/error.h"
#include "kit/solver.h"

namespace {

using kit::infinity;
using kit::Status;
using Outcome = kit::LpSolution::Outcome;

// max x + y  s.t.  x + 2y + s = 4,  3x + y + t = 6,  all >= 0.
class Solver : public ::testing::Test {
protected:
  Solver() {
    // The matrix goes in by columns: column starts, then row indices, then coefficients. Column 0
    // owns entries 0 and 1, so x has 1 in row 0 and 3 in row 1.
    solver.load({2, {0, 2, 4, 5, 6}, {0, 1, 0, 1, 0, 1}, {1, 3, 2, 1, 1, 1}});
  }
  // Passes the fixture's basis, which the solver updates, so a second call in one test resumes
  // where the first ended.
  kit::LpSolution solve(int mostSteps = 100) {
    return solver.solve(lp, basis, mostSteps);
  }

  kit::Solver solver;
  // Cost, lower bounds, upper bounds and right-hand side. The bound of 10 on x and y doesn't bind
  // at the optimum.
  kit::LpVectors lp{
      {1, 1, 0, 0}, {0, 0, 0, 0}, {10, 10, infinity, infinity}, {4, 6}};
  kit::Basis basis{std::vector(4, Status::AtLower),
                   std::vector(2, Status::Basic)};
};

TEST_F(Solver, SmallLpHasItsKnownOptimum) {
  const kit::LpSolution first = solve();
  ASSERT_EQ(first.outcome, Outcome::Optimal);
  // Both rows are tight with s = t = 0, giving x = 1.6 and y = 1.2. The prices solve p0 + 3 p1 = 1
  // and 2 p0 + p1 = 1.
  EXPECT_NEAR(first.values[0], 1.6, 1e-12);
  EXPECT_NEAR(first.values[1], 1.2, 1e-12);
  EXPECT_NEAR(first.prices[0], 0.4, 1e-12);
  EXPECT_NEAR(first.prices[1], 0.2, 1e-12);

  // With x held at 1, the first row limits y to (4 - 1) / 2 = 1.5, while the second would allow 3.
  lp.upper[0] = 1;
  const kit::LpSolution second = solve();
  ASSERT_EQ(second.outcome, Outcome::Optimal);
  EXPECT_NEAR(second.values[1], 1.5, 1e-12);
  EXPECT_EQ(basis.columns[0], Status::AtUpper);
}

TEST_F(Solver, StartsFromTheBasisGiven) {
  // Both x and y must enter the basis, which one step can't do.
  EXPECT_EQ(solve(1).outcome, Outcome::OutOfSteps);
  // This is already the optimal basis, so the same limit now suffices.
  basis = {{Status::Basic, Status::Basic, Status::AtLower, Status::AtLower},
           std::vector(2, Status::AtLower)};
  EXPECT_EQ(solve(1).outcome, Outcome::Optimal);
}

TEST_F(Solver, ModelsWithoutSolution) {
  // Nonnegative terms can't sum to -1.
  lp.rhs[0] = -1;
  EXPECT_EQ(solve().outcome, Outcome::Failed) << "infeasible";
  // With s and t free too, the rows no longer limit x + y.
  lp.lower.assign(4, -infinity);
  lp.upper.assign(4, infinity);
  EXPECT_EQ(solve().outcome, Outcome::Failed) << "unbounded";
}

TEST_F(Solver, InputTheSolverCannotTakeThrows) {
  for (double *number : {&lp.cost[0], &lp.lower[1], &lp.rhs[1]})
    for (double bad : {std::nan(""), infinity, -3e33}) {
      // The good number is put back after each try, so just one entry is bad at a time.
      const double good = std::exchange(*number, bad);
      EXPECT_THROW(solve(), kit::Error) << bad;
      *number = good;
    }
}

TEST_F(Solver, PrintsNothingOnTheConsole) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  solve();
  // The infeasible solve covers messages printed on failure.
  lp.rhs[0] = -1;
  solve();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
