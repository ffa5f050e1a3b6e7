// The fit model: variables, constraints, names and order, curvature
// coefficients, and solved objective values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fit/model.h"
#include "fit/routines.h"
#include "fit/solve/solve.h"
#include "problem.h"

namespace {

// In each row y comes first, followed by one value per explanatory variable. The directions follow
// the order of those variables, and p is the number of points to omit.
FitInput fitOf(std::vector<std::vector<float>> rows,
               std::vector<int> directions, float beta = 0.0f, int p = 0) {
  return Problem{std::move(rows), std::move(directions), beta, p}.input();
}

// Terms keep their stored order, so the expected lists below fix the order of the terms as well as
// their coefficients.
std::vector<std::pair<std::string, double>> namedRow(const kit::Model &model,
                                                     int r) {
  std::vector<std::pair<std::string, double>> out;
  for (const kit::Term &t : model.row(r))
    out.emplace_back(model.variable(t.var).name, t.coef);
  return out;
}

using Named = std::vector<std::pair<std::string, double>>;

TEST(FitModel, ThreeRowExampleVariablesAndConstraints) {
  // The x values 5, 7, 7 give two breakpoints, so rows 2 and 3 share f12. The function values come
  // first in the model, then two error variables per row.
  const FitInput fit = fitOf({{1, 5}, {2, 7}, {4, 7}}, {1});
  const kit::Model model = buildFitModel(fit);
  const std::vector<std::string> names = {"f11", "f12", "e11", "e12",
                                          "e21", "e22", "e31", "e32"};
  ASSERT_EQ(model.numVariables(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(model.variable(i).name, names[i]);
    EXPECT_EQ(model.variable(i).cost, i < 2 ? 0.0 : 1.0);
    EXPECT_EQ(model.variable(i).kind,
              i < 2 ? kit::VarKind::Free : kit::VarKind::NonNegative);
  }
  ASSERT_EQ(model.numConstraints(), 4);
  // Reads f11 + e11 - e12 = y, so e11 and e12 take up the shortfall and the excess of the fitted
  // value.
  EXPECT_EQ(namedRow(model, 0), (Named{{"f11", 1}, {"e11", 1}, {"e12", -1}}));
  EXPECT_EQ(namedRow(model, 2), (Named{{"f12", 1}, {"e31", 1}, {"e32", -1}}));
  // With direction 1 the function must not fall, so f11 - f12 is bounded from above.
  EXPECT_EQ(namedRow(model, 3), (Named{{"f11", 1}, {"f12", -1}}));
  EXPECT_EQ(model.constraint(3).sense, kit::Sense::LessEqual);
  EXPECT_EQ(model.constraint(2).rhs, 4.0);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(model.constraint(k).name, catnum("c", k + 1));

  // Row 1 is met exactly. Rows 2 and 3 want f12 to be 2 and 4, and any value between them leaves a
  // total error of 2.
  EXPECT_NEAR(solveFit(fit).value().objective, 2.0, 1e-9);
}

TEST(FitModel, RightHandSideIsTheSinglePrecisionY) {
  const FitInput fit = fitOf({{0.1f, 1}}, {1});
  const kit::Model model = buildFitModel(fit);
  // Compared exactly: the float must be widened to double without being rounded back to 0.1.
  EXPECT_EQ(model.constraint(0).rhs, 0.10000000149011612);
}

TEST(FitModel, CountsWithAndWithoutOmittedPoints) {
  // Two variables with 4 and 3 breakpoints over 5 rows.
  const std::vector<std::vector<float>> rows = {
      {1, 0, 0}, {2, 1, 1}, {3, 2, 4}, {4, 4, 0}, {5, 2, 1}};
  const int n = 5, T = 7, K = 2;
  for (int p : {0, 2}) {
    const FitInput fit = fitOf(rows, {1, 1}, 2.0f, p);
    ASSERT_EQ(fit.table.T(), T);
    const kit::Model model = buildFitModel(fit);
    // Without omitted points there are 5 fit equations and 7 - 2 = 5 monotonicity constraints, 10
    // in all. Omission adds two shift bounds per row and one selector sum, giving 21.
    const int plain = p == 0 ? n + T - K : 3 * n + T - K + 1;
    EXPECT_EQ(model.numVariables(), T + (p == 0 ? 2 : 4) * n);
    // Each run of three neighbouring breakpoints gives two curvature constraints: four for the
    // variable with 4 breakpoints and two for the one with 3.
    ASSERT_EQ(model.numConstraints(), plain + 6) << "p = " << p;
    // Two pairs for the first variable, then one for the second.
    for (int k = plain; k < plain + 6; ++k)
      EXPECT_EQ(model.constraint(k).sense, k % 2 == plain % 2
                                               ? kit::Sense::LessEqual
                                               : kit::Sense::GreaterEqual);
    EXPECT_EQ(model.constraint(plain).name, catnum("c", plain + 1));
    EXPECT_EQ(model.row(plain + 4).front().var, 6); // f23, second variable
  }
}

TEST(FitModel, OmittedPointsFamilies) {
  const FitInput fit = fitOf({{1, 5}, {2, 7}, {4, 7}}, {1}, 0.0f, 2);
  const kit::Model model = buildFitModel(fit);
  const int T = 2, n = 3;
  // The blocks are 2 function values, 6 errors, 3 shifts and 3 selectors, in that order, so y1 has
  // index 8 and z1 index 11.
  ASSERT_EQ(model.numVariables(), T + 4 * n);
  EXPECT_EQ(model.variable(T + 2 * n).name, "y1");
  EXPECT_EQ(model.variable(T + 3 * n + 2).name, "z3");
  EXPECT_EQ(model.variable(T + 3 * n).kind, kit::VarKind::Binary);
  EXPECT_EQ(model.variable(T + 2 * n).kind, kit::VarKind::Free);
  EXPECT_EQ(namedRow(model, 1),
            (Named{{"f12", 1}, {"e21", 1}, {"e22", -1}, {"y2", -1}}));
  // After the fit equations and the monotonicity constraint: the shift bounds
  // of each row, lower before upper, then the selector sum.
  EXPECT_EQ(namedRow(model, 4), (Named{{"z1", -1000}, {"y1", -1}}));
  // Together with the row before, this keeps y1 within 1000 times z1 either way, so a row that
  // isn't selected can't be shifted at all.
  EXPECT_EQ(namedRow(model, 5), (Named{{"z1", -1000}, {"y1", 1}}));
  EXPECT_EQ(namedRow(model, 10), (Named{{"z1", 1}, {"z2", 1}, {"z3", 1}}));
  // The right side is p, the number of points to omit.
  EXPECT_EQ(model.constraint(10).rhs, 2.0);
  EXPECT_EQ(model.constraint(10).name, "c11");
  EXPECT_EQ(model.numConstraints(), 11);
}

TEST(FitModel, SelectorNamesCountPastNine) {
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 12; ++r)
    rows.push_back({static_cast<float>(r), static_cast<float>(r)});
  const FitInput fit = fitOf(rows, {1}, 0.0f, 1);
  const kit::Model model = buildFitModel(fit);
  // Skips the function values, two errors and one shift for each of the 12 rows, then counts nine
  // further to the tenth selector.
  EXPECT_EQ(model.variable(fit.table.T() + 3 * 12 + 9).name, "z10");
}

// Breakpoints of one variable, curvature constraints for beta = 2.
Named curvatureRow(std::vector<float> xs, int direction, int which) {
  // All y are 0 because only the constraint coefficients matter here.
  std::vector<std::vector<float>> rows;
  for (float x : xs)
    rows.push_back({0.0f, x});
  const FitInput fit = fitOf(rows, {direction}, 2.0f);
  const kit::Model model = buildFitModel(fit);
  // With one variable and no omitted points, the curvature constraints follow n fit equations and
  // T - 1 monotonicity constraints. Values 0 and 1 of which select the pair for the first three
  // breakpoints, 2 and 3 the pair for the next three.
  const int first = fit.table.n() + fit.table.T() - 1;
  return namedRow(model, first + which);
}

// Breakpoints are scaled by their range, so 0, 1, 2, 4 become 0, 0.25, 0.5, 1. The expected c is
// beta * d1 * d1 * d2, for example 2 * 0.25 * 0.25 * 0.5 = 0.0625. It multiplies the difference
// between the last and first function values. The inputs are sums of powers of two, so exact
// comparison works.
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

// With only three breakpoints, the overall ends are also the ends of the triple, so c merges into
// their coefficients: 0.25 - 0.09375 = 0.15625 for f13 and 0.75 + 0.09375 = 0.84375 for f11. For
// direction 0 the numbering follows the reversed rank order, so f11 belongs to x = 4.
TEST(FitModel, CurvatureTermsAddUpWhenTheEndsRecur) {
  // 0, 1, 4: positions 0, 0.25, 1; c = 0.09375.
  EXPECT_EQ(curvatureRow({0, 1, 4}, 1, 0),
            (Named{{"f13", 0.15625}, {"f12", -1.0}, {"f11", 0.84375}}));
  // The second constraint of the pair has the same second difference but the opposite sign on c,
  // giving 0.25 + 0.09375 and 0.75 - 0.09375.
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
  // NaN fails every ordered comparison, so a guard has to ask whether beta is above zero. Asking
  // whether it is zero or less would let NaN through.
  for (float beta : {0.0f, -0.0f, -1.0f, nan}) {
    const FitInput fit = fitOf({{1, 0}, {2, 1}, {3, 2}, {4, 4}}, {1}, beta);
    EXPECT_EQ(buildFitModel(fit).numConstraints(), 4 + 3) << beta;
  }
  // Positive beta but no variable with three breakpoints.
  const FitInput two = fitOf({{1, 0, 0}, {2, 1, 1}}, {1, 1}, 5.0f);
  // Two fit equations and one monotonicity constraint for each variable, with no three breakpoints
  // to form a curvature pair.
  EXPECT_EQ(buildFitModel(two).numConstraints(), 2 + 2);
}

// NaN stands for a model without a solution. It makes any EXPECT_NEAR fail, so such a case can't
// pass as a number.
double solvedObjective(const FitInput &fit) {
  const std::optional<FitSolution> solution = solveFit(fit);
  return solution ? solution->objective
                  : std::numeric_limits<double>::quiet_NaN();
}

TEST(FitModel, OmittedPointsObjectives) {
  const std::vector<std::vector<float>> three = {{1, 5}, {2, 7}, {4, 7}};
  // Excusing row 3 lets f12 = 2 fit row 2 exactly, and the shift of 2 is well within its bound.
  EXPECT_NEAR(solvedObjective(fitOf(three, {1}, 0.0f, 1)), 0.0, 1e-9);
  EXPECT_NEAR(solvedObjective(fitOf(three, {1}, 0.0f, 3)), 0.0, 1e-9);
  // Three binary selectors can't add up to 4, so no solution exists.
  EXPECT_TRUE(std::isnan(solvedObjective(fitOf(three, {1}, 0.0f, 4))));
  // An excused row still pays its residual beyond 1000.
  EXPECT_NEAR(solvedObjective(fitOf({{0, 1}, {0, 1}, {3000, 1}}, {1}, 0.0f, 1)),
              2000.0, 1e-6);
  // Nothing is excused here. The shared value stays at 0, the median of 0, 0 and 3000, and the
  // last row pays in full.
  EXPECT_NEAR(solvedObjective(fitOf({{0, 1}, {0, 1}, {3000, 1}}, {1})), 3000.0,
              1e-6);
}

TEST(FitModel, NoVariablesGivesSumOfAbsoluteY) {
  const FitInput fit = fitOf({{1.5f}, {-2}, {3}}, {});
  // With no functions to fit, each row's error is its whole |y|: 1.5 + 2 + 3 = 6.5.
  EXPECT_NEAR(solvedObjective(fit), 6.5, 1e-12);
}

// The solve pins every function's level but the first: the values it returns
// stay on the scale of the data, the objective is the sum of the error values,
// and the model itself keeps every function value free.
TEST(FitModel, SolvedValuesStayOnTheScaleOfTheData) {
  unsigned seed = 11;
  auto uniform = [&seed] {
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same table wherever
    // unsigned has 32 bits. The next line uses 16 of the bits, so results stay below 1.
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
          // The trend rises in odd-numbered variables and falls in even ones, which matches the
          // directions set below.
          y += v % 2 ? row[v] : -row[v];
        }
        row[0] = y + uniform() - 0.5f;
        maxY = std::max(maxY, std::fabs(row[0]));
        rows.push_back(row);
      }
      std::vector<int> dirs;
      for (int v = 1; v <= K; ++v)
        dirs.push_back(v % 2 ? 1 : 0);
      const FitInput fit = fitOf(rows, dirs, beta);
      const kit::Model model = buildFitModel(fit);
      const FitSolution solution = solveFit(fit).value();
      double residuals = 0;
      for (int i = 0; i < model.numVariables(); ++i) {
        // Raising one function and lowering another by the same amount leaves every fitted value
        // unchanged, so without pinned levels the values could drift arbitrarily far at the same
        // objective.
        EXPECT_LE(std::fabs(solution.values[i]), 4 * maxY)
            << model.variable(i).name << " K = " << K << " beta = " << beta;
        // No points are omitted, so everything after the T function values is an error variable
        // with cost 1.
        if (i >= fit.table.T())
          residuals += solution.values[i];
      }
      EXPECT_NEAR(residuals, solution.objective, 1e-9 * solution.objective);
      for (int i = 0; i < fit.table.T(); ++i)
        EXPECT_EQ(model.variable(i).kind, kit::VarKind::Free);
    }
}

} // namespace
