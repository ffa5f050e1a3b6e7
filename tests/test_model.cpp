// The fit model: variables, constraints, names and order, curvature
// coefficients, and solved objective values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fit/model.h"
#include "fit/routines.h"
#include "fit/warm_start.h"
#include "kit/solver.h"

namespace {

// A ranked fit over rows of (y, x_1..x_K).
struct Fit {
  int m, W, n, T = 0;
  std::vector<float> table;
  std::vector<int> directions, counts, positions;
  std::vector<float> breakpoints;
  FitInput in;

  Fit(const std::vector<std::vector<float>> &rows, std::vector<int> dirs,
      float beta = 0.0f, int p = 0)
      : m(static_cast<int>(rows.at(0).size())), W(2 * m),
        n(static_cast<int>(rows.size())), directions(std::move(dirs)) {
    for (int r = 0; r < n; ++r) {
      table.push_back(static_cast<float>(r + 1));
      for (float v : rows[r])
        table.push_back(v);
      for (int k = 1; k < m; ++k)
        table.push_back(1.0f);
    }
    counts.resize(m - 1);
    uniqFuncVals(table.data(), counts.data(), directions.data(), n, W);
    for (int c : counts)
      T += c;
    breakpoints.resize(T);
    getUniqValues(table.data(), counts.data(), breakpoints.data(), W, n);
    positions.resize(static_cast<std::size_t>(n) * (m - 1));
    indicatorPositions(positions.data(), table.data(), counts.data(), W, n);
    in = FitInput{
        table.data(),     W,    n, counts.data(), breakpoints.data(), T,
        positions.data(), beta, p};
  }
};

std::vector<std::pair<std::string, double>> namedRow(const kit::Model &model,
                                                     int r) {
  std::vector<std::pair<std::string, double>> out;
  for (const kit::Term &t : model.row(r))
    out.emplace_back(model.variableName(t.var), t.coef);
  return out;
}

using Named = std::vector<std::pair<std::string, double>>;

TEST(FitModel, ThreeRowExampleVariablesAndConstraints) {
  Fit fit({{1, 5}, {2, 7}, {4, 7}}, {1});
  const kit::Model model = buildFitModel(fit.in);
  const std::vector<std::string> names = {"f11", "f12", "e11", "e12",
                                          "e21", "e22", "e31", "e32"};
  ASSERT_EQ(model.numVariables(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(model.variableName(i), names[i]);
    EXPECT_EQ(model.objective(i), i < 2 ? 0.0 : 1.0);
    EXPECT_EQ(model.lower(i), i < 2 ? -kit::infinity : 0.0);
    EXPECT_EQ(model.upper(i), kit::infinity);
  }
  ASSERT_EQ(model.numConstraints(), 4);
  EXPECT_EQ(namedRow(model, 0), (Named{{"f11", 1}, {"e11", 1}, {"e12", -1}}));
  EXPECT_EQ(namedRow(model, 2), (Named{{"f12", 1}, {"e31", 1}, {"e32", -1}}));
  EXPECT_EQ(namedRow(model, 3), (Named{{"f11", 1}, {"f12", -1}}));
  EXPECT_EQ(model.sense(3), kit::Sense::LessEqual);
  EXPECT_EQ(model.rhs(2), 4.0);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(model.constraintName(k), catnum("c", k + 1));

  kit::Solver solver(model);
  ASSERT_TRUE(solveFit(solver, model, fit.in));
  EXPECT_NEAR(solver.objectiveValue(), 2.0, 1e-9);
}

TEST(FitModel, RightHandSideIsTheSinglePrecisionY) {
  Fit fit({{0.1f, 1}}, {1});
  const kit::Model model = buildFitModel(fit.in);
  EXPECT_EQ(model.rhs(0), 0.10000000149011612);
}

TEST(FitModel, CountsWithAndWithoutOmittedPoints) {
  // Two variables with 4 and 3 breakpoints over 5 rows.
  const std::vector<std::vector<float>> rows = {
      {1, 0, 0}, {2, 1, 1}, {3, 2, 4}, {4, 4, 0}, {5, 2, 1}};
  const int n = 5, T = 7, K = 2;
  for (int p : {0, 2}) {
    Fit fit(rows, {1, 1}, 2.0f, p);
    ASSERT_EQ(fit.T, T);
    const kit::Model model = buildFitModel(fit.in);
    const int plain = p == 0 ? n + T - K : 3 * n + T - K + 1;
    EXPECT_EQ(model.numVariables(), T + (p == 0 ? 2 : 4) * n);
    ASSERT_EQ(model.numConstraints(), plain + 6) << "p = " << p;
    // Two pairs for the first variable, then one for the second.
    for (int k = plain; k < plain + 6; ++k)
      EXPECT_EQ(model.sense(k), k % 2 == plain % 2 ? kit::Sense::LessEqual
                                                   : kit::Sense::GreaterEqual);
    EXPECT_EQ(model.constraintName(plain), catnum("c", plain + 1));
    EXPECT_EQ(model.row(plain + 4).front().var, 6); // f23, second variable
  }
}

TEST(FitModel, OmittedPointsFamilies) {
  Fit fit({{1, 5}, {2, 7}, {4, 7}}, {1}, 0.0f, 2);
  const kit::Model model = buildFitModel(fit.in);
  const int T = 2, n = 3;
  ASSERT_EQ(model.numVariables(), T + 4 * n);
  EXPECT_EQ(model.variableName(T + 2 * n), "y1");
  EXPECT_EQ(model.variableName(T + 3 * n + 2), "z3");
  EXPECT_EQ(model.kind(T + 3 * n), kit::VarKind::Binary);
  EXPECT_EQ(model.lower(T + 2 * n), -kit::infinity);
  EXPECT_EQ(namedRow(model, 1),
            (Named{{"f12", 1}, {"e21", 1}, {"e22", -1}, {"y2", -1}}));
  // After the fit equations and the monotonicity constraint: the shift bounds
  // of each row, lower before upper, then the selector sum.
  EXPECT_EQ(namedRow(model, 4), (Named{{"z1", -1000}, {"y1", -1}}));
  EXPECT_EQ(namedRow(model, 5), (Named{{"z1", -1000}, {"y1", 1}}));
  EXPECT_EQ(namedRow(model, 10), (Named{{"z1", 1}, {"z2", 1}, {"z3", 1}}));
  EXPECT_EQ(model.rhs(10), 2.0);
  EXPECT_EQ(model.constraintName(10), "c11");
  EXPECT_EQ(model.numConstraints(), 11);
}

TEST(FitModel, SelectorNamesCountPastNine) {
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 12; ++r)
    rows.push_back({static_cast<float>(r), static_cast<float>(r)});
  Fit fit(rows, {1}, 0.0f, 1);
  const kit::Model model = buildFitModel(fit.in);
  EXPECT_EQ(model.variableName(fit.T + 3 * 12 + 9), "z10");
}

// Breakpoints of one variable, curvature constraints for beta = 2.
Named curvatureRow(std::vector<float> xs, int direction, int which) {
  std::vector<std::vector<float>> rows;
  for (float x : xs)
    rows.push_back({0.0f, x});
  Fit fit(rows, {direction}, 2.0f);
  const kit::Model model = buildFitModel(fit.in);
  const int first = fit.n + fit.T - 1;
  return namedRow(model, first + which);
}

TEST(FitModel, CurvatureCoefficientsCarryTheLeftGapTwice) {
  // Breakpoints 0, 1, 2, 4: second pair has d1 = 0.25, d2 = 0.5, c = 0.0625.
  EXPECT_EQ(curvatureRow({0, 1, 2, 4}, 1, 2), (Named{{"f14", 0.25 - 0.0625},
                                                     {"f13", -0.75},
                                                     {"f12", 0.5},
                                                     {"f11", 0.0625}}));
  // First pair: d1 = d2 = 0.25, c = 0.03125.
  EXPECT_EQ(curvatureRow({0, 1, 2, 4}, 1, 1), (Named{{"f13", 0.25},
                                                     {"f12", -0.5},
                                                     {"f11", 0.25 - 0.03125},
                                                     {"f14", 0.03125}}));
}

TEST(FitModel, CurvatureTermsAddUpWhenTheEndsRecur) {
  // 0, 1, 4: positions 0, 0.25, 1; c = 0.09375.
  EXPECT_EQ(curvatureRow({0, 1, 4}, 1, 0),
            (Named{{"f13", 0.15625}, {"f12", -1.0}, {"f11", 0.84375}}));
  EXPECT_EQ(curvatureRow({0, 1, 4}, 1, 1),
            (Named{{"f13", 0.34375}, {"f12", -1.0}, {"f11", 0.65625}}));
  // The other direction: rank order 4, 1, 0, d1 = 0.75, d2 = 0.25,
  // c = 0.28125.
  EXPECT_EQ(
      curvatureRow({0, 1, 4}, 0, 0),
      (Named{{"f13", 0.75 - 0.28125}, {"f12", -1.0}, {"f11", 0.25 + 0.28125}}));
}

TEST(FitModel, NoCurvatureUnlessBetaIsPositive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float beta : {0.0f, -0.0f, -1.0f, nan}) {
    Fit fit({{1, 0}, {2, 1}, {3, 2}, {4, 4}}, {1}, beta);
    EXPECT_EQ(buildFitModel(fit.in).numConstraints(), 4 + 3) << beta;
  }
  // Positive beta but no variable with three breakpoints.
  Fit two({{1, 0, 0}, {2, 1, 1}}, {1, 1}, 5.0f);
  EXPECT_EQ(buildFitModel(two.in).numConstraints(), 2 + 2);
}

double solvedObjective(const Fit &fit) {
  const kit::Model model = buildFitModel(fit.in);
  kit::Solver solver(model);
  if (!solveFit(solver, model, fit.in))
    return std::numeric_limits<double>::quiet_NaN();
  return solver.objectiveValue();
}

TEST(FitModel, OmittedPointsObjectives) {
  const std::vector<std::vector<float>> three = {{1, 5}, {2, 7}, {4, 7}};
  EXPECT_NEAR(solvedObjective(Fit(three, {1}, 0.0f, 1)), 0.0, 1e-9);
  EXPECT_NEAR(solvedObjective(Fit(three, {1}, 0.0f, 3)), 0.0, 1e-9);
  EXPECT_TRUE(std::isnan(solvedObjective(Fit(three, {1}, 0.0f, 4))));
  // An excused row still pays its residual beyond 1000.
  EXPECT_NEAR(solvedObjective(Fit({{0, 1}, {0, 1}, {3000, 1}}, {1}, 0.0f, 1)),
              2000.0, 1e-6);
  EXPECT_NEAR(solvedObjective(Fit({{0, 1}, {0, 1}, {3000, 1}}, {1})), 3000.0,
              1e-6);
}

TEST(FitModel, NoVariablesGivesSumOfAbsoluteY) {
  Fit fit({{1.5f}, {-2}, {3}}, {});
  EXPECT_NEAR(solvedObjective(fit), 6.5, 1e-12);
}

// The solve pins every function's level but the first: the values it returns
// stay on the scale of the data, the objective is the sum of the error values,
// and the model itself keeps every function value free.
TEST(FitModel, SolvedValuesStayOnTheScaleOfTheData) {
  unsigned seed = 11;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
  };
  for (int K : {2, 3})
    for (float beta : {0.0f, 2.0f}) {
      std::vector<std::vector<float>> rows;
      float maxY = 0;
      for (int r = 0; r < 150; ++r) {
        std::vector<float> row(K + 1);
        float y = 0;
        for (int v = 1; v <= K; ++v) {
          row[v] = uniform() * 10;
          y += v % 2 ? row[v] : -row[v];
        }
        row[0] = y + uniform() - 0.5f;
        maxY = std::max(maxY, std::fabs(row[0]));
        rows.push_back(row);
      }
      std::vector<int> dirs;
      for (int v = 1; v <= K; ++v)
        dirs.push_back(v % 2 ? 1 : 0);
      Fit fit(rows, dirs, beta);
      const kit::Model model = buildFitModel(fit.in);
      kit::Solver solver(model);
      ASSERT_TRUE(solveFit(solver, model, fit.in));
      double residuals = 0;
      for (int i = 0; i < model.numVariables(); ++i) {
        EXPECT_LE(std::fabs(solver.values()[i]), 4 * maxY)
            << model.variableName(i) << " K = " << K << " beta = " << beta;
        if (i >= fit.T)
          residuals += solver.values()[i];
      }
      EXPECT_NEAR(residuals, solver.objectiveValue(),
                  1e-9 * solver.objectiveValue());
      for (int i = 0; i < fit.T; ++i)
        EXPECT_EQ(model.lower(i), -kit::infinity);
    }
}

// The simplex start satisfies the fit equations and the monotonicity
// constraints, and starting from it changes no optimal objective.
TEST(WarmStart, FeasibleAndLeavesTheOptimumUnchanged) {
  unsigned seed = 5;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % 1000);
  };
  for (int K : {1, 2, 3}) {
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < 120; ++r) {
      std::vector<float> row(K + 1);
      float y = static_cast<float>(next() % 50) / 10;
      for (int v = 1; v <= K; ++v) {
        row[v] = static_cast<float>(next() % (10 * v)); // ties
        y += v == 2 ? -row[v] : row[v];
      }
      row[0] = y;
      rows.push_back(row);
    }
    std::vector<int> dirs;
    for (int v = 1; v <= K; ++v)
      dirs.push_back(v == 2 ? 0 : 1);
    Fit fit(rows, dirs);
    const kit::Model model = buildFitModel(fit.in);
    const std::vector<double> start = monotoneLeastSquaresStart(fit.in);
    ASSERT_EQ(static_cast<int>(start.size()), model.numVariables());
    for (int c = 0; c < model.numConstraints(); ++c) {
      double activity = 0;
      for (const kit::Term &t : model.row(c))
        activity += t.coef * start[t.var];
      if (model.sense(c) == kit::Sense::Equal)
        EXPECT_NEAR(activity, model.rhs(c), 1e-9) << model.constraintName(c);
      else
        EXPECT_LE(activity, model.rhs(c) + 1e-9) << model.constraintName(c);
    }
    for (int v = 1, base = fit.counts[0]; v < K; base += fit.counts[v], ++v)
      EXPECT_EQ(start[base], 0.0);

    kit::Solver warm(model), cold(model);
    ASSERT_TRUE(solveFit(warm, model, fit.in));
    kit::SolveOptions plain;
    for (int v = 1, base = fit.counts[0]; v < K; base += fit.counts[v], ++v)
      plain.fixed.emplace_back(base, 0.0);
    ASSERT_TRUE(cold.solve(plain));
    // Two optimal vertices agree to the simplex tolerances.
    EXPECT_NEAR(warm.objectiveValue(), cold.objectiveValue(),
                1e-8 * cold.objectiveValue())
        << "K = " << K;
  }
}

} // namespace
