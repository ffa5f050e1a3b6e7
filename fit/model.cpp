#include "fit/model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fit/routines.h"
#include "fit/warm_start.h"

namespace {

constexpr double kShiftBound = 1000.0;

void addVariables(kit::Model &model, const FitInput &in) {
  const int K = in.K();
  const double inf = kit::infinity;
  for (int v = 1, pos = 0; v <= K; ++v)
    for (int j = 1; j <= in.counts[v - 1]; ++j, ++pos) {
      model.addVariable(-inf, inf);
      model.setVariableName(pos, catnum(catnum("f", v), j));
    }
  for (int r = 1; r <= in.n; ++r)
    for (int k = 1; k <= 2; ++k) {
      int var = model.addVariable(0.0, inf);
      model.setVariableName(var, catnum(catnum("e", r), k));
      model.setObjective(var, 1.0);
    }
  if (in.p == 0)
    return;
  for (int r = 1; r <= in.n; ++r)
    model.setVariableName(model.addVariable(-inf, inf), catnum("y", r));
  for (int r = 1; r <= in.n; ++r)
    model.setVariableName(model.addVariable(0.0, 1.0, kit::VarKind::Binary),
                          catnum("z", r));
}

void addFitEquations(kit::Model &model, const FitInput &in) {
  const int K = in.K();
  const FitLayout at{in.T, in.n};
  std::vector<kit::Term> terms;
  terms.reserve(K + 3);
  for (int r = 1; r <= in.n; ++r) {
    terms.clear();
    // The indicator row holds a 1 at one column per variable block and 0
    // elsewhere; only the ones enter the row.
    const int *pos = in.positions + static_cast<std::size_t>(r - 1) * K;
    for (int v = 0; v < K; ++v)
      if (pos[v] >= 0)
        terms.push_back({pos[v], 1.0});
    terms.push_back({at.error(r, 1), 1.0});
    terms.push_back({at.error(r, 2), -1.0});
    if (in.p != 0)
      terms.push_back({at.shift(r), -1.0});
    const float y = in.table[static_cast<std::size_t>(r - 1) * in.W + 1];
    model.addConstraint(terms, kit::Sense::Equal, static_cast<double>(y));
  }
}

void addMonotonicity(kit::Model &model, const FitInput &in) {
  for (int v = 0, base = 0; v < in.K(); base += in.counts[v], ++v)
    for (int j = 0; j + 1 < in.counts[v]; ++j) {
      const kit::Term terms[] = {{base + j, 1.0}, {base + j + 1, -1.0}};
      model.addConstraint(terms, kit::Sense::LessEqual, 0.0);
    }
}

void addOmittedPoints(kit::Model &model, const FitInput &in) {
  const FitLayout at{in.T, in.n};
  for (int r = 1; r <= in.n; ++r) {
    const kit::Term lowerBound[] = {{at.selector(r), -kShiftBound},
                                    {at.shift(r), -1.0}};
    model.addConstraint(lowerBound, kit::Sense::LessEqual, 0.0);
    const kit::Term upperBound[] = {{at.selector(r), -kShiftBound},
                                    {at.shift(r), 1.0}};
    model.addConstraint(upperBound, kit::Sense::LessEqual, 0.0);
  }
  std::vector<kit::Term> sum;
  sum.reserve(in.n);
  for (int r = 1; r <= in.n; ++r)
    sum.push_back({at.selector(r), 1.0});
  model.addConstraint(sum, kit::Sense::Equal, static_cast<double>(in.p));
}

} // namespace

int addCurvatureConstraints(kit::Model &model, float beta, const int *counts,
                            int K, const float *B, int T) {
  if (!(beta > 0.0f))
    return 0;
  // Positions of the breakpoints rescaled to run from 0 to 1 in rank order,
  // computed in single precision.
  std::vector<float> P(static_cast<std::size_t>(T));
  for (int v = 0, base = 0; v < K; base += counts[v], ++v) {
    const int first = base, last = base + counts[v] - 1;
    for (int j = 0; j < counts[v]; ++j) {
      const float rise = B[base + j] - B[first];
      const float span = B[last] - B[first];
      P[base + j] = counts[v] > 1 ? rise / span : 0.0f;
    }
  }
  int added = 0;
  for (int v = 0, base = 0; v < K; base += counts[v], ++v) {
    if (counts[v] < 3)
      continue;
    const int first = base, last = base + counts[v] - 1;
    for (int i = first + 1; i < last; ++i) {
      const float d1 = P[i] - P[i - 1];
      const float d2 = P[i + 1] - P[i];
      const float c = ((beta * d1) * d1) * d2;
      const double a = d1, b = d2, cc = c;
      // Slope change at i, weighted by both gaps, within +-c times the
      // function's total change f[last] - f[first].
      const kit::Term upper[] = {{i + 1, a}, {i, -a},     {i, -b},
                                 {i - 1, b}, {last, -cc}, {first, cc}};
      const kit::Term lower[] = {{i + 1, a}, {i, -a},    {i, -b},
                                 {i - 1, b}, {last, cc}, {first, -cc}};
      model.addConstraint(upper, kit::Sense::LessEqual, 0.0);
      model.addConstraint(lower, kit::Sense::GreaterEqual, 0.0);
      added += 2;
    }
  }
  return added;
}

kit::Model buildFitModel(const FitInput &in) {
  kit::Model model;
  const int K = in.K();
  const int vars = in.T + (in.p != 0 ? 4 : 2) * in.n;
  const int rows = in.n + (in.T - K) + (in.p != 0 ? 2 * in.n + 1 : 0);
  model.reserve(vars, rows,
                static_cast<std::int64_t>(in.n) * (K + 6) + 2 * (in.T - K));
  addVariables(model, in);
  addFitEquations(model, in);
  addMonotonicity(model, in);
  if (in.p != 0)
    addOmittedPoints(model, in);
  addCurvatureConstraints(model, in.beta, in.counts, K, in.breakpoints, in.T);
  for (int k = 1; k <= model.numConstraints(); ++k)
    model.setConstraintName(k - 1, catnum("c", k));
  return model;
}

namespace {

std::vector<std::pair<int, double>> levelPins(const FitInput &in) {
  std::vector<std::pair<int, double>> pins;
  for (int v = 1, base = in.counts[0]; v < in.K(); base += in.counts[v], ++v)
    pins.emplace_back(base, 0.0);
  return pins;
}

// The start for the omitted-points search: fit without omitted points, excuse
// the p rows of largest absolute residual, re-fit with those selectors fixed.
std::vector<double> omittedPointsStart(const kit::Model &mip,
                                       const FitInput &in,
                                       const kit::SolveOptions &pinned) {
  if (in.p < 1 || in.p > in.n)
    return {};
  FitInput plainInput = in;
  plainInput.p = 0;
  const kit::Model plain = buildFitModel(plainInput);
  kit::Solver plainSolver(plain);
  kit::SolveOptions plainOptions = pinned;
  if (!(in.beta > 0.0f))
    plainOptions.start = monotoneLeastSquaresStart(plainInput);
  if (!plainSolver.solve(plainOptions))
    return {};
  const FitLayout at{in.T, in.n};
  std::vector<double> residual(in.n);
  for (int r = 1; r <= in.n; ++r)
    residual[r - 1] = plainSolver.values()[at.error(r, 1)] +
                      plainSolver.values()[at.error(r, 2)];
  std::vector<int> order(in.n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return residual[a] > residual[b]; });
  kit::SolveOptions fixedSelectors = pinned;
  std::vector<char> excused(in.n, 0);
  for (int k = 0; k < in.p; ++k)
    excused[order[k]] = 1;
  for (int r = 1; r <= in.n; ++r)
    fixedSelectors.fixed.emplace_back(at.selector(r), excused[r - 1]);
  kit::Solver fixedSolver(mip);
  if (!fixedSolver.solve(fixedSelectors))
    return {};
  return fixedSolver.values();
}

} // namespace

bool solveFit(kit::Solver &solver, const kit::Model &model,
              const FitInput &in) {
  kit::SolveOptions options;
  if (in.K() > 0)
    options.fixed = levelPins(in);
  if (in.p != 0)
    options.start = omittedPointsStart(model, in, options);
  else if (!(in.beta > 0.0f))
    options.start = monotoneLeastSquaresStart(in);
  return solver.solve(options);
}
