// The whole run of one fit on a tiny table, as the programs do it: read the
// table, rank it, list the breakpoints and indicator positions, build the
// model, write its LP text and solve it. Each step's
// result is checked against what the next step relies on.
//
// Input: three control bytes, then the data text.
//   byte 0  bits 0..3: variable v is ascending (flag 1) when bit v-1 is set,
//           else descending with flag 0 (odd v) or -1 (even v)
//   byte 1  bits 0..1: p (points to omit), bits 2..4: beta from kBetas
//   byte 2  0: all points; otherwise data row (byte 2 - 1) mod R is held out,
//           as in one-point-at-a-time mode (tables of 2 rows or more)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fit/curvature.h"
#include "fit/datafile.h"
#include "fit/model.h"
#include "fit/routines.h"
#include "fit/solve/solve.h"
#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/model.h"

namespace {

constexpr int kMaxRows = 12;
constexpr int kMaxValues = 5; // y and up to 4 variables
constexpr float kBetas[] = {0.0f, -0.0f, -2.0f,   0.25f,
                            1.0f, 4.0f,  1000.0f, 1e30f};

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "fuzz_fit: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T> std::vector<T> copyOf(std::span<const T> items) {
  return {items.begin(), items.end()};
}

// The fit's point table before ranking: the data rows in file order without the
// held-out one, renumbered 1..n.
std::vector<float> unranked(const DataTable &data, std::optional<int> heldOut) {
  const int W = 2 * data.m;
  std::vector<float> table;
  for (int d = 0, n = 0; d < data.rows; ++d) {
    if (d == heldOut)
      continue;
    const float *src = data.cells.data() + static_cast<std::size_t>(d) * W;
    table.push_back(static_cast<float>(++n));
    table.insert(table.end(), src + 1, src + W);
  }
  return table;
}

// Ranks: whole numbers 1..N_v, every one of them used, in the order of the
// values under the direction (ties share a rank); columns 0..m untouched.
void checkRanks(const std::vector<float> &before,
                const std::vector<float> &table, const std::vector<int> &counts,
                const std::vector<int> &directions, int n, int m) {
  const int W = 2 * m;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c <= m; ++c)
      if (!sameBits(before[r * W + c], table[r * W + c]))
        fail("ranking changed a value cell");
  for (int v = 1; v < m; ++v) {
    const int N = counts[v - 1];
    if (N < 1 || N > n)
      fail("a variable's count is out of 1..n", std::to_string(N));
    std::vector<char> used(N + 1, 0);
    const bool ascending = directions[v - 1] == 1;
    for (int a = 0; a < n; ++a) {
      const float rank = table[a * W + m + v];
      if (!(rank >= 1.0f && rank <= N && rank == std::floor(rank)))
        fail("a rank is not a whole number in 1..N_v");
      used[static_cast<int>(rank)] = 1;
      for (int b = 0; b < n; ++b) {
        const float xa = table[a * W + v + 1], xb = table[b * W + v + 1];
        const float ra = rank, rb = table[b * W + m + v];
        const bool precedes = ascending ? xa < xb : xa > xb;
        if ((xa == xb) != (ra == rb) || precedes != (ra < rb))
          fail("ranks do not follow the values",
               "variable " + std::to_string(v));
      }
    }
    if (std::count(used.begin() + 1, used.end(), 1) != N)
      fail("ranks are not dense");
  }
}

// Breakpoints: strictly monotone in the direction, each the value of the first
// row carrying its rank.
void checkBreakpoints(const std::vector<float> &table,
                      const std::vector<int> &counts,
                      const std::vector<int> &directions,
                      const std::vector<float> &breakpoints, int n, int m) {
  const int W = 2 * m;
  for (int v = 1, base = 0; v < m; base += counts[v - 1], ++v) {
    const bool ascending = directions[v - 1] == 1;
    for (int q = 1; q < counts[v - 1]; ++q) {
      const float lo = breakpoints[base + q - 1], hi = breakpoints[base + q];
      if (!(ascending ? lo < hi : lo > hi))
        fail("breakpoints are not strictly monotone",
             "variable " + std::to_string(v));
    }
    std::vector<char> seen(counts[v - 1] + 1, 0);
    for (int r = 0; r < n; ++r) {
      const int q = static_cast<int>(table[r * W + m + v]);
      if (seen[q])
        continue;
      seen[q] = 1;
      if (!sameBits(breakpoints[base + q - 1], table[r * W + v + 1]))
        fail("a breakpoint is not its first row's value");
    }
  }
}

// Indicator positions and the dense indicator matrix: one 1 per row and
// variable block, at the column of the row's rank.
void checkIndicators(const std::vector<float> &table,
                     const std::vector<int> &counts,
                     const std::vector<int> &positions, int n, int m, int T) {
  const int W = 2 * m, K = m - 1;
  std::vector<int> matrix(static_cast<std::size_t>(n) * T + 1, -7);
  createLPMatrix(matrix.data(), table.data(), counts.data(), W, n, T);
  for (int r = 0; r < n; ++r) {
    std::vector<int> expected(T, 0);
    for (int v = 1, base = 0; v <= K; base += counts[v - 1], ++v) {
      const int column = base + static_cast<int>(table[r * W + m + v]) - 1;
      if (positions[r * K + v - 1] != column)
        fail("an indicator position is not the rank's column");
      expected[column] = 1;
    }
    if (!std::equal(expected.begin(), expected.end(),
                    matrix.begin() + static_cast<std::ptrdiff_t>(r) * T))
      fail("the indicator matrix disagrees with the positions");
  }
  if (matrix.back() != -7)
    fail("the indicator matrix was written past its end");
}

// The LP text: objective first, the constraints c1..ck each starting a line
// in order, every name unique (no renamed "~" name), "End" last.
void checkLpText(const std::string &lp, int constraints) {
  if (lp.rfind("Minimize\n", 0) != 0)
    fail("the LP text does not start with Minimize");
  if (lp.size() < 4 || lp.compare(lp.size() - 4, 4, "End\n") != 0)
    fail("the LP text does not end with End");
  if (lp.find('~') != std::string::npos)
    fail("the LP text renamed a repeated name");
  const std::size_t subject = lp.find("\nSubject To\n");
  if (subject == std::string::npos)
    fail("the LP text has no Subject To");
  std::size_t at = subject + 12;
  int next = 1;
  while (at < lp.size() && lp[at] == ' ') {
    const std::size_t end = lp.find('\n', at);
    const std::string line = lp.substr(at, end - at);
    if (line.size() > 2 && line[1] == 'c') {
      const std::string name = " c" + std::to_string(next) + ":";
      if (line.compare(0, name.size(), name) != 0)
        fail("a constraint line is out of order", line);
      ++next;
    }
    at = end + 1;
  }
  if (next - 1 != constraints)
    fail("the LP text does not list every constraint",
         std::to_string(next - 1) + " of " + std::to_string(constraints));
}

// Whether the table is one on which a fit is promised never to fail: y within
// twelve decades, and with curvature constraints a beta up to 1e6 and no two
// breakpoints closer than 1e-8 of their span.
bool mustBeSolved(const FitInput &in) {
  const FitTable &table = in.table;
  float least = HUGE_VALF, most = 0.0f;
  for (int r = 0; r < table.n(); ++r)
    if (const float size = std::fabs(table.y(r)); size > 0.0f) {
      least = std::min(least, size);
      most = std::max(most, size);
    }
  for (int v = 0; v < table.K(); ++v)
    for (const CurvatureBound &bound : curvatureBounds(in, v))
      if (std::min(bound.d1, bound.d2) < 1e-8f)
        return false;
  return most / least <= 1e12f && in.beta <= 1e6f;
}

// Solves a fit; a solution must satisfy the model as it is exported and be
// worth its objective. Returns that objective, or NaN for none.
double checkedOptimum(const FitInput &in) {
  const std::optional<FitSolution> solution = solveFit(in);
  if (!solution) {
    if (in.p <= in.table.n() && mustBeSolved(in))
      fail("no solution was found");
    return std::nan("");
  }
  const kit::Model model = buildFitModel(in);
  const std::vector<double> &x = solution->values;
  if (std::ssize(x) != model.numVariables())
    fail("the solution does not have one value per variable");

  double scale = 0.0, errors = 0.0;
  for (int r = 0; r < in.table.n(); ++r)
    scale = std::max<double>(scale, std::fabs(in.table.y(r)));
  for (int j = 0; j < model.numVariables(); ++j) {
    const kit::Variable &variable = model.variable(j);
    if (!std::isfinite(x[j]) ||
        (variable.kind != kit::VarKind::Free && x[j] < 0.0))
      fail("a value is out of its bounds", variable.name);
    if (variable.kind != kit::VarKind::Binary)
      scale = std::max(scale, std::fabs(x[j]));
    errors += variable.cost * x[j];
  }
  if (std::fabs(errors - solution->objective) > 1e-10 * scale)
    fail("the objective is not the sum of the errors");
  for (int c = 0; c < model.numConstraints(); ++c) {
    const kit::Constraint &constraint = model.constraint(c);
    double excess = -constraint.rhs, tolerance = 0.0;
    for (const kit::Term &t : model.row(c)) {
      excess += t.coef * x[t.var];
      tolerance += 1e-10 * std::fabs(t.coef) * scale;
    }
    if ((constraint.sense != kit::Sense::GreaterEqual && excess > tolerance) ||
        (constraint.sense != kit::Sense::LessEqual && excess < -tolerance))
      fail("the solution breaks a constraint", constraint.name);
  }
  return solution->objective;
}

// Dropping the curvature constraints cannot raise the optimum, and excusing no
// rows cannot lower it.
void checkSolve(const FitInput &in) {
  double tolerance = 0.0;
  for (int r = 0; r < in.table.n(); ++r)
    tolerance += 2e-6 * std::fabs(in.table.y(r));
  const double optimum = checkedOptimum(in);
  if (in.beta > 0.0f &&
      checkedOptimum({in.table, 0.0f, in.p}) > optimum + tolerance)
    fail("curvature constraints lowered the optimum");
  if (in.p != 0 && checkedOptimum({in.table, in.beta, 0}) < optimum - tolerance)
    fail("excusing rows raised the optimum");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 3)
    return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);
  const ReadResult read = parseDataText(text, "data.txt");
  if (read.status != ReadStatus::Ok)
    return 0;
  const DataTable &dataTable = read.table;
  if (dataTable.rows > kMaxRows || dataTable.m > kMaxValues)
    return 0;
  const int m = dataTable.m, K = m - 1;

  std::vector<int> directions(K);
  for (int v = 1; v <= K; ++v)
    directions[v - 1] = (data[0] >> (v - 1) & 1) ? 1 : (v % 2 ? 0 : -1);
  const int p = data[1] & 3;
  const float beta = kBetas[(data[1] >> 2) & 7];
  std::optional<int> heldOut;
  if (data[2] != 0 && dataTable.rows >= 2)
    heldOut = (data[2] - 1) % dataTable.rows;

  const FitInput in{FitTable(dataTable, directions, heldOut), beta, p};
  const int n = in.table.n(), T = in.table.T();
  const std::vector<float> table = copyOf(in.table.cells());
  const std::vector<int> counts = copyOf(in.table.counts());
  std::vector<int> positions;
  for (int r = 0; r < n; ++r)
    for (int position : in.table.positions(r))
      positions.push_back(position);
  checkRanks(unranked(dataTable, heldOut), table, counts, directions, n, m);
  checkBreakpoints(table, counts, directions, copyOf(in.table.breakpoints()), n,
                   m);
  checkIndicators(table, counts, positions, n, m, T);

  const kit::Model model = buildFitModel(in);
  int curvature = 0;
  if (beta > 0.0f)
    for (int c : counts)
      curvature += c >= 3 ? 2 * (c - 2) : 0;
  const int expectedRows = n + (T - K) + (p != 0 ? 2 * n + 1 : 0) + curvature;
  if (model.numVariables() != T + (p != 0 ? 4 : 2) * n ||
      model.numConstraints() != expectedRows)
    fail("the model does not have the fit's variables and constraints");

  std::string lp;
  try {
    lp = kit::lpText(model);
  } catch (const kit::Error &e) {
    // A model the LP format cannot hold (a coefficient that is not finite)
    // is refused with a message; nothing else may go wrong.
    if (std::string(e.what()).empty())
      fail("the LP writer refused the model without message");
    return 0;
  }
  checkLpText(lp, model.numConstraints());

  checkSolve(in);
  return 0;
}
