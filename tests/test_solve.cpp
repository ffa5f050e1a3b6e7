// The solve finds the model's true optimum, whatever the spread of x and the
// unit of y, and its values are a solution of the model that is worth as much.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <string>

#include "exact_oracle.h"
#include "fit/model.h"
#include "fit/solve/claim.h"
#include "fit/solve/solve.h"
#include "problem.h"

namespace {

Problem fromFile(const std::string &name, std::vector<int> directions,
                 float beta, int p = 0) {
  const DataTable data = readDataFile(TEST_DATA_DIR "/" + name).table;
  Problem problem{{}, std::move(directions), beta, p};
  for (int r = 0; r < data.rows; ++r) {
    const auto row = data.cells.begin() + r * 2 * data.m + 1;
    problem.rows.emplace_back(row, row + data.m);
  }
  return problem;
}

// y = 10..80, rising in x_1 and falling in x_2.
Problem ordinary(int n, float beta, int p = 0) {
  std::mt19937 random(n);
  const auto uniform = [&random] { return (random() >> 8) * 0x1p-24f; };
  Problem problem{{}, {1, 0}, beta, p};
  for (int r = 0; r < n; ++r) {
    const float x1 = uniform(), x2 = uniform(), noise = uniform();
    problem.rows.push_back({30 + 35 * x1 * x1 - 20 * x2 + 15 * noise, x1, x2});
  }
  return problem;
}

// Holds the values against the exported model, as far as doubles can tell.
void expectSolvesModel(const FitInput &in, const FitSolution &solution,
                       double accuracy) {
  const kit::Model model = buildFitModel(in);
  ASSERT_EQ(std::ssize(solution.values), model.numVariables());
  double objective = 0.0, largest = 0.0;
  for (int j = 0; j < model.numVariables(); ++j) {
    const auto &[name, kind, cost] = model.variable(j);
    const double value = solution.values[j];
    objective += cost * value;
    largest = std::max(largest, j < in.table.T() ? std::fabs(value) : 0.0);
    EXPECT_TRUE(kind == kit::VarKind::Free || value >= 0.0) << name;
    EXPECT_TRUE(kind != kit::VarKind::Binary || value == 0.0 || value == 1.0)
        << name;
  }
  EXPECT_NEAR(objective, solution.objective, accuracy);
  for (int c = 0; c < model.numConstraints(); ++c) {
    const auto &[name, sense, rhs] = model.constraint(c);
    double excess = -rhs, size = 0.0;
    for (const kit::Term &t : model.row(c)) {
      excess += t.coef * solution.values[t.var];
      size += std::fabs(t.coef) * (std::fabs(solution.values[t.var]) + largest);
    }
    EXPECT_TRUE(sense == kit::Sense::GreaterEqual || excess <= 1e-12 * size)
        << name << " over by " << excess;
    EXPECT_TRUE(sense == kit::Sense::LessEqual || excess >= -1e-12 * size)
        << name << " under by " << -excess;
  }
}

FitSolution expectOptimum(const Problem &problem, double optimum) {
  SCOPED_TRACE(problem);
  const FitInput in = problem.input();
  const std::optional<FitSolution> solution = solveFit(in);
  if (!solution) {
    ADD_FAILURE() << "no solution";
    return {};
  }
  const double accuracy = promisedAccuracy(problem, optimum);
  EXPECT_NEAR(solution->objective, optimum, accuracy);
  expectSolvesModel(in, *solution, accuracy);
  return *solution;
}

// Optima computed in rational arithmetic. A floating-point solver that reads
// the exported model misses them.
TEST(Solve, KnownOptimaOfAwkwardTables) {
  const std::pair<Problem, double> cases[] = {
      {fromFile("close_x.txt", {0}, 0.5f), 0.02020020764},
      {fromFile("gap_of_zero.txt", {0, 0, 1}, 5), 887974594.7},
      {fromFile("skewed_x_large_y.txt", {0, 0}, 0.01f), 657574416.9},
      {fromFile("omit_one.txt", {1, 1, 1, 1}, 100, 1), 132.8708223},
      {fromFile("omit_two.txt", {0, 0, 0, 1}, 100, 2), 5.320881999}};
  for (const auto &[problem, optimum] : cases) {
    const FitSolution solution = expectOptimum(problem, optimum);
    const FitTable table = problem.input().table;
    for (int v = 1; v < table.K(); ++v)
      EXPECT_EQ(solution.values.at(table.base(v)), 0.0) << "the level of " << v;
  }
}

TEST(Solve, GapsOfZero) {
  // Seen from -1e9, the values 1, 2, 3, 4 share one position.
  const std::pair<Problem, double> cases[] = {
      // The slope may change freely across a gap of 0 ...
      {{{{0, -1e9}, {0, 1}, {0, 2}, {9, 1e9}}, {1}, 0.01f}, 0},
      // ... but its two ends have one value,
      {{{{0, -1e9}, {0, 1}, {5, 2}, {9, 1e9}}, {1}, 0.01f}, 5},
      // unless the gaps on both sides are 0 too.
      {{{{0, -1e9}, {0, 1}, {0, 2}, {5, 3}, {5, 4}, {9, 1e9}}, {1}, 0.01f}, 0}};
  for (const auto &[problem, optimum] : cases)
    expectOptimum(problem, optimum);
}

TEST(Solve, ObjectiveScalesWithTheUnitOfY) {
  for (float beta : {0.0f, 10.0f}) {
    const Problem original = ordinary(111, beta);
    const double optimum = solveFit(original.input()).value().objective;
    for (int exponent : {-66, -30, -23, 66}) { // powers of two round nothing
      Problem scaled = original;
      for (auto &row : scaled.rows)
        row[0] = std::ldexp(row[0], exponent);
      expectOptimum(scaled, std::ldexp(optimum, exponent));
    }
  }
}

// The sum of absolute residuals of all rows but the last, from the function
// values in single precision, as the result file shows them.
double errorOfTheOthers(const Problem &problem) {
  const FitInput in = problem.input();
  const FitSolution solution = solveFit(in).value();
  double sum = 0.0;
  for (int r = 0; r + 1 < in.table.n(); ++r) {
    double residual = in.table.y(r);
    for (int position : in.table.positions(r))
      residual -= static_cast<float>(solution.values[position]);
    sum += std::fabs(residual);
  }
  return sum;
}

TEST(Solve, WildYDoesNotBlurTheOtherRows) {
  // Where the fit can follow the wild row for free, the others are fitted as if
  // it were not there.
  const std::vector<float> followed[] = {{1e15f, 2, 0.5f},
                                         {-1e15f, -1, 0.5f},
                                         {1e15f, 0.5f, -1},
                                         {-1e15f, 0.5f, 2}};
  const double alone = exactOptimum(ordinary(30, 0));
  for (const std::vector<float> &row : followed) {
    Problem problem = ordinary(30, 0);
    problem.rows.push_back(row);
    expectOptimum(problem, alone);
    EXPECT_NEAR(errorOfTheOthers(problem), alone, 1e-3) << problem;
  }
  // The same where it has one of a variable's two values to itself.
  for (float side : {1.0f, -1.0f})
    EXPECT_EQ(errorOfTheOthers(
                  {{{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {side * 1e15f, 2, side}},
                   {1, 1}}),
              0);
  // Where it cannot, the wild row pulls no harder than any row above the fit.
  Problem problem = ordinary(30, 10);
  problem.rows.push_back({1e3f, 0.5f, 0.5f});
  const double pulled = errorOfTheOthers(problem);
  problem.rows.back()[0] = 1e15f;
  EXPECT_NEAR(errorOfTheOthers(problem), pulled, 1e-3);
  // Where following it is just as good as not, the fit stays with the others.
  EXPECT_EQ(errorOfTheOthers({{{1, 1}, {2, 2}, {3, 3}, {1e15f, 3}}, {1}}), 0);
  EXPECT_EQ(errorOfTheOthers({{{5, 1}, {5, 2}, {5, 3}, {1e15f, 4}}, {1}}), 0);
}

TEST(Solve, AgreesWithExactArithmetic) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    const Problem problem = awkwardProblem(seed, 16);
    expectOptimum(problem, exactOptimum(problem));
  }
}

// Large enough for the columns to be sampled. With one rising function of
// distinct x the optimum has a classic greedy solution.
TEST(Solve, LargeTableAgreesWithIsotonicRegression) {
  Problem problem = ordinary(12000, 0);
  problem.directions = {1};
  std::ranges::sort(problem.rows, {}, [](const auto &row) { return row[1]; });
  std::priority_queue<double> kinks;
  double optimum = 0.0;
  float x = 0;
  for (auto &row : problem.rows) {
    row = {row[0], ++x};
    kinks.push(row[0]);
    kinks.push(row[0]);
    optimum += kinks.top() - row[0];
    kinks.pop();
  }
  EXPECT_NEAR(solveFit(problem.input()).value().objective, optimum,
              1e-9 * optimum);
}

TEST(Omission, AgreesWithTryingEveryChoice) {
  for (unsigned seed = 0; seed < 150; ++seed) {
    Problem problem = awkwardProblem(seed, 9);
    problem.p = std::min<int>(1 + seed % 3, problem.rows.size());
    expectOptimum(problem, exactOptimum(problem));
  }
  // More rows to choose from, with residuals on both sides of the shift bound.
  for (float unit : {1.0f, 100.0f, 160.0f, 250.0f}) {
    Problem problem = ordinary(15, 0, 3);
    problem.directions = {1, 1};
    for (auto &row : problem.rows)
      row[0] *= unit;
    expectOptimum(problem, exactOptimum(problem));
  }
}

// With a tiny y the optimum spends an excused end row on a rise of 1e13 times
// y's spread, which loosens the curvature bounds at a rate of about 1e-13.
TEST(Omission, SlightGainOverAHugeRiseIsFound) {
  Problem problem = awkwardProblem(1037, 60);
  problem.p = 2;
  expectOptimum(problem, 2.72329901685e-15);
}

TEST(Omission, ValuesStayOnTheScaleOfTheData) {
  for (float beta : {0.0f, 10.0f})
    for (int p : {1, 3, 22}) {
      Problem problem = ordinary(20, beta, p);
      // Rows whose function values nothing else holds.
      problem.rows.push_back({10, 1.05f, -0.05f});
      problem.rows.push_back({80, -0.05f, 1.05f});
      const FitInput in = problem.input();
      const FitSolution solution = solveFit(in).value();
      expectSolvesModel(in, solution, 1e-6);
      for (int k = 0; k < in.table.T(); ++k)
        EXPECT_LE(std::fabs(solution.values[k]), 200) << problem;
    }
}

TEST(Claim, OnlyAnAllowedSolutionThatMeetsItsBoundPasses) {
  // The slope may change by the total rise: from 0.5 to 1.5 times that.
  for (double unit : {0x1p-60, 1.0, 0x1p60}) {
    const float u = static_cast<float>(unit);
    const FitInput in =
        Problem{{{0, 0}, {0, 1}, {8 * u, 2}}, {1}, 2.0f}.input();
    const Response response(in.table);
    const auto passes = [&](std::vector<Wide> values, double bound) {
      Claim claim{{}, {}, bound * unit};
      for (const Wide &value : values)
        claim.fit.values.push_back(value * unit);
      return checkedObjective(in, response, claim).has_value();
    };
    EXPECT_TRUE(passes({0, 2, 8}, 2));
    EXPECT_FALSE(passes({0, 1.9999, 8}, 1.9999)) << "bent too far";
    EXPECT_FALSE(passes({0, 2.0001, 8}, 2)) << "above the bound";
    EXPECT_FALSE(passes({0, 2, 8}, 2.0001)) << "the bound is no bound";
  }
  const FitInput in = Problem{{{1e-20f, 0}, {0, 1}}, {1}}.input();
  const Claim falling{{{1e-20f, 0}, {}, {}, {}}, {}, 0.0};
  EXPECT_FALSE(checkedObjective(in, Response(in.table), falling));
}

} // namespace
