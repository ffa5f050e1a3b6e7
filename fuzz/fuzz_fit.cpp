// The whole run of one fit on a tiny table, as the programs do it: read the
// table, rank it, list the breakpoints and indicator positions, build the
// model and write its LP text; a tiny linear fit is solved as well. Each step's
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
#include <sstream>
#include <string>
#include <vector>

#include "fit/datafile.h"
#include "fit/model.h"
#include "fit/routines.h"
#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/model.h"
#include "kit/solver.h"

namespace {

constexpr int kMaxRows = 12;
constexpr int kMaxValues = 5; // y and up to 4 variables
constexpr int kMaxSolvedRows = 6;
// Limits of a well-scaled linear fit, whose solution is checked closely.
constexpr float kModerate = 1e6f;
constexpr float kModerateBeta = 1000.0f;
constexpr double kMinGap = 1e-4; // of a variable's span
constexpr float kBetas[] = {0.0f, -0.0f, -2.0f,   0.25f,
                            1.0f, 4.0f,  1000.0f, 1e30f};

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "fuzz_fit: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fit's point table: the data rows in file order without the held-out
// one, renumbered 1..n.
std::vector<float> fitTable(const DataTable &data, int heldOut, int &n) {
  const int W = 2 * data.m;
  std::vector<float> table;
  n = 0;
  for (int d = 0; d < data.rows; ++d) {
    if (d == heldOut)
      continue;
    const float *src = data.cells.data() + static_cast<std::size_t>(d) * W;
    table.push_back(static_cast<float>(n + 1));
    table.insert(table.end(), src + 1, src + W);
    ++n;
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
    fail("the LP text renamed a repeated or reserved name");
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

// The tolerance of objective and solution checks: relative to the sum of |y|.
double tolerance(const FitInput &in) {
  double scale = 1.0;
  for (int r = 0; r < in.n; ++r)
    scale += std::fabs(in.table[static_cast<std::size_t>(r) * in.W + 1]);
  return 1e-6 * scale;
}

// Whether a linear fit is well scaled: moderate values and, when it has
// curvature constraints, a moderate beta and no two breakpoints of a variable
// closer than kMinGap of its span. Clp takes numbers from 1e30 on as
// infinite, and a huge beta or breakpoints orders of magnitude closer than
// the span give coefficients so far apart that merging them into one row
// loses their balance; on such models the solver's answers are not exact.
bool wellScaled(const FitInput &in) {
  const float *end = in.table + static_cast<std::size_t>(in.n) * in.W;
  if (!std::all_of(in.table, end,
                   [](float v) { return std::fabs(v) <= kModerate; }))
    return false;
  if (!(in.beta > 0.0f))
    return true;
  if (in.beta > kModerateBeta)
    return false;
  for (int v = 0, base = 0; v < in.K(); base += in.counts[v], ++v) {
    const int last = base + in.counts[v] - 1;
    if (in.counts[v] < 3)
      continue;
    const double span = std::fabs(static_cast<double>(in.breakpoints[last]) -
                                  in.breakpoints[base]);
    for (int j = base; j < last; ++j)
      if (std::fabs(static_cast<double>(in.breakpoints[j + 1]) -
                    in.breakpoints[j]) < kMinGap * span)
        return false;
  }
  return true;
}

// Solves a linear fit; returns its optimal objective, or NaN when the solver
// holds no solution or refuses the model with a message (numbers beyond its
// range). For a well-scaled fit (strict) the optimum is at least 0
// and at most the deviation of y from its median, which the first function
// alone reaches (the plain deviation from 0 when there are no variables), and
// the solution obeys the bounds and the monotonicity.
double solveLinearFit(const kit::Model &model, const FitInput &in,
                      bool strict) {
  kit::Solver solver(model);
  try {
    if (!solveFit(solver, model, in))
      return std::nan("");
  } catch (const kit::Error &e) {
    if (std::string(e.what()).empty())
      fail("the solver refused the model without a message");
    return std::nan("");
  }
  const double objective = solver.objectiveValue();
  const std::vector<double> &x = solver.values();
  if (static_cast<int>(x.size()) != model.numVariables())
    fail("the solution does not have one value per variable");
  if (!strict)
    return objective;
  std::vector<double> y;
  for (int r = 0; r < in.n; ++r)
    y.push_back(in.table[static_cast<std::size_t>(r) * in.W + 1]);
  std::sort(y.begin(), y.end());
  const double centre = in.K() > 0 ? y[y.size() / 2] : 0.0;
  double bound = 0.0;
  for (double v : y)
    bound += std::fabs(v - centre);
  const double tol = tolerance(in);
  if (!(objective >= -tol))
    fail("the optimal objective is negative", std::to_string(objective));
  if (!(objective <= bound + tol))
    fail("the optimal objective exceeds the median fit",
         std::to_string(objective) + " > " + std::to_string(bound));
  double errors = 0.0;
  for (int j = in.T; j < in.T + 2 * in.n; ++j) {
    if (!(x[j] >= -tol))
      fail("an error variable is negative");
    errors += x[j];
  }
  if (!(std::fabs(errors - objective) <= tol))
    fail("the objective is not the sum of the errors");
  for (int v = 0, base = 0; v < in.K(); base += in.counts[v], ++v)
    for (int j = base; j + 1 < base + in.counts[v]; ++j)
      if (!(x[j] <= x[j + 1] + tol))
        fail("a fitted function decreases");
  return objective;
}

// A linear fit is always feasible (all functions 0), so a well-scaled one
// must be solved. Curvature constraints only restrict the fit: they cannot
// lower its optimum. Any other fit is solved for the sanitizers only.
void checkLinearFit(const kit::Model &model, const FitInput &in) {
  const bool strict = wellScaled(in);
  const double objective = solveLinearFit(model, in, strict);
  if (!strict)
    return;
  if (std::isnan(objective))
    fail("a well-scaled linear fit found no solution");
  if (!(in.beta > 0.0f))
    return;
  FitInput plain = in;
  plain.beta = 0.0f;
  const kit::Model plainModel = buildFitModel(plain);
  const double plainObjective = solveLinearFit(plainModel, plain, true);
  if (std::isnan(plainObjective))
    fail("a well-scaled linear fit found no solution");
  if (!(objective >= plainObjective - tolerance(in)))
    fail("curvature constraints lowered the optimum",
         std::to_string(objective) + " < " + std::to_string(plainObjective));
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
  const int m = dataTable.m, W = 2 * m, K = m - 1;

  std::vector<int> directions(K);
  for (int v = 1; v <= K; ++v)
    directions[v - 1] = (data[0] >> (v - 1) & 1) ? 1 : (v % 2 ? 0 : -1);
  const int p = data[1] & 3;
  const float beta = kBetas[(data[1] >> 2) & 7];
  const int heldOut =
      data[2] != 0 && dataTable.rows >= 2 ? (data[2] - 1) % dataTable.rows : -1;

  int n = 0;
  std::vector<float> table = fitTable(dataTable, heldOut, n);
  const std::vector<float> before = table;
  std::vector<int> counts(K);
  uniqFuncVals(table.data(), counts.data(), directions.data(), n, W);
  checkRanks(before, table, counts, directions, n, m);

  int T = 0;
  for (int c : counts)
    T += c;
  std::vector<float> breakpoints(T, 0.0f);
  getUniqValues(table.data(), counts.data(), breakpoints.data(), W, n);
  checkBreakpoints(table, counts, directions, breakpoints, n, m);
  std::vector<int> positions(static_cast<std::size_t>(n) * K);
  indicatorPositions(positions.data(), table.data(), counts.data(), W, n);
  checkIndicators(table, counts, positions, n, m, T);

  const FitInput in{
      table.data(),     W,    n, counts.data(), breakpoints.data(), T,
      positions.data(), beta, p};
  const kit::Model model = buildFitModel(in);
  int curvature = 0;
  if (beta > 0.0f)
    for (int c : counts)
      curvature += c >= 3 ? 2 * (c - 2) : 0;
  const int expectedRows = n + (T - K) + (p != 0 ? 2 * n + 1 : 0) + curvature;
  if (model.numVariables() != T + (p != 0 ? 4 : 2) * n ||
      model.numConstraints() != expectedRows)
    fail("the model does not have the fit's variables and constraints");

  std::ostringstream out;
  try {
    kit::writeLp(model, out);
  } catch (const kit::Error &e) {
    // A model the LP format cannot hold (a coefficient that is not finite)
    // is refused with a message; nothing else may go wrong.
    if (std::string(e.what()).empty())
      fail("the LP writer refused the model without message");
    return 0;
  }
  checkLpText(out.str(), model.numConstraints());

  if (p == 0 && n <= kMaxSolvedRows)
    checkLinearFit(model, in);
  return 0;
}
