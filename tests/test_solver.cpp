// The solver: optima of small LPs and MIPs, models without a solution,
// starting points, the exact objective after the final linear solve, input
// the solver cannot take, and silence on the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "kit/error.h"
#include "kit/model.h"
#include "kit/solver.h"

namespace {

using kit::LpMethod;
using kit::Model;
using kit::Sense;
using kit::SolveOptions;
using kit::Solver;
using kit::Term;
using kit::VarKind;

constexpr double inf = kit::infinity;

void row(Model &m, std::vector<Term> terms, Sense sense, double rhs) {
  m.addConstraint(terms, sense, rhs);
}

// min -x - y  s.t.  x + 2y <= 4,  3x + y <= 6,  x, y >= 0.
Model twoVariableLp() {
  Model m;
  const int x = m.addVariable(0, inf);
  const int y = m.addVariable(0, inf);
  m.setObjective(x, -1);
  m.setObjective(y, -1);
  row(m, {{x, 1}, {y, 2}}, Sense::LessEqual, 4);
  row(m, {{x, 3}, {y, 1}}, Sense::LessEqual, 6);
  return m;
}

TEST(Solver, SmallLpHasItsKnownOptimum) {
  const Model m = twoVariableLp();
  for (LpMethod method :
       {LpMethod::Automatic, LpMethod::Primal, LpMethod::PresolvedPrimal}) {
    SCOPED_TRACE(static_cast<int>(method));
    SolveOptions options;
    options.lpMethod = method;
    Solver solver(m);
    ASSERT_TRUE(solver.solve(options));
    EXPECT_NEAR(solver.objectiveValue(), -2.8, 1e-12);
    ASSERT_EQ(solver.values().size(), 2u);
    EXPECT_NEAR(solver.values()[0], 1.6, 1e-12);
    EXPECT_NEAR(solver.values()[1], 1.2, 1e-12);
    EXPECT_GT(solver.solverSeconds(), 0.0);

    // Fixing x = 1 for one solve moves the optimum to y = 1.5 and leaves
    // the model as it was.
    options.fixed = {{0, 1.0}};
    ASSERT_TRUE(solver.solve(options));
    EXPECT_NEAR(solver.objectiveValue(), -2.5, 1e-12);
    EXPECT_EQ(solver.values()[0], 1.0);
    EXPECT_NEAR(solver.values()[1], 1.5, 1e-12);
    EXPECT_EQ(m.lower(0), 0.0);
    EXPECT_EQ(m.upper(0), inf);
  }
}

TEST(Solver, ModelsWithoutSolution) {
  struct Case {
    const char *what;
    std::function<Model()> build;
    SolveOptions options;
  };
  const std::vector<Case> cases = {
      {"infeasible LP",
       [] {
         Model m;
         const int x = m.addVariable(0, inf);
         row(m, {{x, 1}}, Sense::GreaterEqual, 2);
         row(m, {{x, 1}}, Sense::LessEqual, 1);
         return m;
       },
       {}},
      {"row without terms that cannot hold",
       [] {
         Model m;
         const int x = m.addVariable(0, inf);
         m.setObjective(x, 1);
         row(m, {{x, 1}, {x, -1}}, Sense::GreaterEqual, 1);
         return m;
       },
       {}},
      {"unbounded LP",
       [] {
         Model m;
         const int x = m.addVariable(-inf, inf);
         const int y = m.addVariable(0, inf);
         m.setObjective(x, 1);
         row(m, {{x, 1}, {y, -1}}, Sense::LessEqual, 3);
         return m;
       },
       {}},
      {"LP made infeasible by a fixed column",
       [] { return twoVariableLp(); },
       {{{0, 5.0}}, {}, LpMethod::Automatic}},
      {"MIP whose relaxation is feasible but no 0-1 point is",
       [] {
         Model m;
         const int z1 = m.addVariable(0, 1, VarKind::Binary);
         const int z2 = m.addVariable(0, 1, VarKind::Binary);
         m.setObjective(z1, 1);
         row(m, {{z1, 2}, {z2, 2}}, Sense::Equal, 1);
         return m;
       },
       {}},
      {"MIP with an infeasible relaxation",
       [] {
         Model m;
         const int z = m.addVariable(0, 1, VarKind::Binary);
         const int x = m.addVariable(0, inf);
         row(m, {{z, 1}, {x, 1}}, Sense::LessEqual, -1);
         return m;
       },
       {}},
      {"MIP with an unbounded relaxation",
       [] {
         Model m;
         const int z = m.addVariable(0, 1, VarKind::Binary);
         const int x = m.addVariable(-inf, inf);
         m.setObjective(x, -1);
         m.setObjective(z, 1);
         row(m, {{z, 1}, {x, 1}}, Sense::GreaterEqual, 0);
         return m;
       },
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Model m = c.build();
    Solver solver(m);
    EXPECT_THROW(solver.values(), kit::Error); // nothing solved yet
    EXPECT_FALSE(solver.solve(c.options));
    EXPECT_THROW(solver.objectiveValue(), kit::Error);
    EXPECT_THROW(solver.values(), kit::Error);
  }
  // A failed solve drops the solution held before.
  const Model m = twoVariableLp();
  Solver solver(m);
  ASSERT_TRUE(solver.solve());
  SolveOptions bad;
  bad.fixed = {{1, 3.0}};
  EXPECT_FALSE(solver.solve(bad));
  EXPECT_THROW(solver.objectiveValue(), kit::Error);
}

// The LAD fit of rows (y, x) = (1, 5), (2, 7), (4, 7) by a nondecreasing
// function of x; with excused > 0, that many rows are excused through shifts
// bounded by 1000 times a 0-1 selector.
Model ladToy(int excused) {
  const double y[] = {1, 2, 4};
  const int level[] = {0, 1, 1}; // x = 5 is the first value, x = 7 the second
  Model m;
  const int f11 = m.addVariable(-inf, inf);
  const int f12 = m.addVariable(-inf, inf);
  m.setVariableName(f11, "f11");
  m.setVariableName(f12, "f12");
  std::vector<int> plus, minus, shift, sel;
  for (int r = 0; r < 3; ++r) {
    plus.push_back(m.addVariable(0, inf));
    minus.push_back(m.addVariable(0, inf));
    m.setObjective(plus.back(), 1);
    m.setObjective(minus.back(), 1);
  }
  if (excused > 0)
    for (int r = 0; r < 3; ++r) {
      shift.push_back(m.addVariable(-inf, inf));
      sel.push_back(m.addVariable(0, 1, VarKind::Binary));
    }
  for (int r = 0; r < 3; ++r) {
    std::vector<Term> t = {{level[r], 1}, {plus[r], 1}, {minus[r], -1}};
    if (excused > 0)
      t.push_back({shift[r], 1});
    row(m, t, Sense::Equal, y[r]);
  }
  row(m, {{f11, 1}, {f12, -1}}, Sense::LessEqual, 0);
  if (excused > 0) {
    std::vector<Term> count;
    for (int r = 0; r < 3; ++r) {
      row(m, {{shift[r], 1}, {sel[r], -1000}}, Sense::LessEqual, 0);
      row(m, {{shift[r], 1}, {sel[r], 1000}}, Sense::GreaterEqual, 0);
      count.push_back({sel[r], 1});
    }
    row(m, count, Sense::Equal, excused);
  }
  return m;
}

TEST(Solver, LadToy) {
  const Model lp = ladToy(0);
  Solver solver(lp);
  ASSERT_TRUE(solver.solve());
  EXPECT_NEAR(solver.objectiveValue(), 2.0, 1e-12);
  // f11 = 1 is the only optimum; f12 may lie anywhere in [2, 4].
  EXPECT_NEAR(solver.values()[0], 1.0, 1e-12);
  EXPECT_GE(solver.values()[1], 2.0 - 1e-12);
  EXPECT_LE(solver.values()[1], 4.0 + 1e-12);

  struct Case {
    int excused;
    bool solved;
    double objective;
  };
  for (const Case &c :
       {Case{1, true, 0.0}, Case{3, true, 0.0}, Case{4, false, 0.0}}) {
    SCOPED_TRACE(c.excused);
    const Model mip = ladToy(c.excused);
    Solver s(mip);
    ASSERT_EQ(s.solve(), c.solved);
    if (c.solved) {
      EXPECT_NEAR(s.objectiveValue(), c.objective, 1e-12);
    }
  }
}

// max sum v_i z_i  s.t.  sum w_i z_i <= capacity, as a minimisation.
struct Knapsack {
  Model model;
  double optimum = 0;
};

Knapsack knapsack() {
  const double value[] = {10, 13, 7, 8, 9, 4, 11, 6};
  const double weight[] = {5, 7, 4, 4, 5, 2, 6, 3};
  const double capacity = 17;
  const int n = 8;
  Knapsack k;
  std::vector<Term> t;
  for (int i = 0; i < n; ++i) {
    const int z = k.model.addVariable(0, 1, VarKind::Binary);
    k.model.setObjective(z, -value[i]);
    t.push_back({z, weight[i]});
  }
  k.model.addConstraint(t, Sense::LessEqual, capacity);
  for (int mask = 0; mask < (1 << n); ++mask) {
    double v = 0, w = 0;
    for (int i = 0; i < n; ++i)
      if (mask & (1 << i)) {
        v += value[i];
        w += weight[i];
      }
    if (w <= capacity)
      k.optimum = std::min(k.optimum, -v);
  }
  return k;
}

TEST(Solver, MipWithAStartingPoint) {
  const Knapsack k = knapsack();
  struct Case {
    const char *what;
    std::vector<double> start;
  };
  const Case cases[] = {
      {"no start", {}},
      {"feasible, not optimal", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"feasible, nearly optimal", {1, 0, 0, 1, 0, 1, 0, 1}},
      {"infeasible, ignored", {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SolveOptions options;
    options.start = c.start;
    Solver solver(k.model);
    ASSERT_TRUE(solver.solve(options));
    EXPECT_NEAR(solver.objectiveValue(), k.optimum, 1e-9);
    for (double z : solver.values())
      EXPECT_TRUE(z == 0.0 || z == 1.0) << z;
  }
  SolveOptions wrong;
  wrong.start = {1, 0};
  Solver solver(k.model);
  EXPECT_THROW(solver.solve(wrong), kit::Error);
}

TEST(Solver, MipObjectiveIsExactAfterTheFinalLinearSolve) {
  // The LAD fit of a constant to rows that may excuse p of them: the
  // optimum is the best, over all choices of p rows, of the absolute
  // deviations of the others from their median, found here by enumeration.
  std::vector<double> y;
  for (int r = 0; r < 9; ++r)
    y.push_back(static_cast<double>(0.1f * static_cast<float>(r * r % 11)) +
                1.0 / 3.0 + (r == 4 ? 250.0 : 0.0));
  const int n = static_cast<int>(y.size());
  for (int p : {1, 2, 3}) {
    SCOPED_TRACE(p);
    double best = inf;
    for (int mask = 0; mask < (1 << n); ++mask) {
      if (__builtin_popcount(static_cast<unsigned>(mask)) != p)
        continue;
      std::vector<double> kept;
      for (int r = 0; r < n; ++r)
        if (!(mask & (1 << r)))
          kept.push_back(y[r]);
      std::sort(kept.begin(), kept.end());
      const double median = kept[kept.size() / 2];
      double sum = 0;
      for (double v : kept)
        sum += std::fabs(v - median);
      best = std::min(best, sum);
    }

    Model m;
    const int c = m.addVariable(-inf, inf);
    std::vector<int> sel;
    std::vector<Term> count;
    for (int r = 0; r < n; ++r) {
      const int plus = m.addVariable(0, inf);
      const int minus = m.addVariable(0, inf);
      const int shift = m.addVariable(-inf, inf);
      sel.push_back(m.addVariable(0, 1, VarKind::Binary));
      m.setObjective(plus, 1);
      m.setObjective(minus, 1);
      row(m, {{c, 1}, {plus, 1}, {minus, -1}, {shift, 1}}, Sense::Equal, y[r]);
      row(m, {{shift, 1}, {sel[r], -1000}}, Sense::LessEqual, 0);
      row(m, {{shift, 1}, {sel[r], 1000}}, Sense::GreaterEqual, 0);
      count.push_back({sel[r], 1});
    }
    row(m, count, Sense::Equal, p);

    Solver solver(m);
    ASSERT_TRUE(solver.solve());
    EXPECT_NEAR(solver.objectiveValue(), best, 1e-9 * best);
    double selected = 0;
    for (int z : sel) {
      const double v = solver.values()[z];
      EXPECT_TRUE(v == 0.0 || v == 1.0) << v;
      selected += v;
    }
    EXPECT_EQ(selected, p);
    EXPECT_EQ(solver.values()[sel[4]], 1.0); // the outlier is excused
  }
}

TEST(Solver, MipAnswerDoesNotLeanOnTheIntegralityTolerance) {
  // e >= 1 - s,  s <= 1e8 z,  minimise e + 5 z. The relaxation's optimum
  // z = 1e-8 passes for 0 within the integrality tolerance and is worth
  // 5e-8; the real optimum, z = 0, is worth 1.
  Model m;
  const int e = m.addVariable(0, inf);
  const int s = m.addVariable(0, inf);
  const int z = m.addVariable(0, 1, VarKind::Binary);
  m.setObjective(e, 1);
  m.setObjective(z, 5);
  row(m, {{e, 1}, {s, 1}}, Sense::GreaterEqual, 1);
  row(m, {{s, 1}, {z, -1e8}}, Sense::LessEqual, 0);
  Solver solver(m);
  ASSERT_TRUE(solver.solve());
  EXPECT_NEAR(solver.objectiveValue(), 1.0, 1e-12);
  EXPECT_EQ(solver.values()[z], 0.0);
  EXPECT_NEAR(solver.values()[s], 0.0, 1e-9);
}

TEST(Solver, InputTheSolverCannotTakeThrows) {
  struct Case {
    const char *what;
    double coef, rhs, lower;
    SolveOptions options;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"coefficient NaN", nan, 1, 0, {}},
      {"coefficient infinite", inf, 1, 0, {}},
      {"right-hand side infinite", 1, inf, 0, {}},
      // Clp would take these as infinite and so solve another model.
      {"right-hand side 1e30", 1, 1e30, 0, {}},
      {"coefficient -3e33", -3e33, 1, 0, {}},
      {"lower bound +inf", 1, 1, inf, {}},
      {"fixed column out of range", 1, 1, 0, {{{1, 0.0}}, {}, {}}},
      {"fixed at NaN", 1, 1, 0, {{{0, nan}}, {}, {}}},
      {"start of the wrong size", 1, 1, 0, {{}, {0.0, 0.0}, {}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    const int x = m.addVariable(c.lower, inf);
    row(m, {{x, c.coef}}, Sense::LessEqual, c.rhs);
    Solver solver(m);
    EXPECT_THROW(solver.solve(c.options), kit::Error);
  }
}

// Everything written on file descriptors 1 and 2 while it is alive.
class ConsoleCapture {
public:
  ConsoleCapture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kit_console.XXXXXX")
            .string();
    file_ = ::mkstemp(pattern.data());
    path_ = pattern;
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    ::dup2(file_, 1);
    ::dup2(file_, 2);
  }
  std::string stop() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    std::string text;
    char buffer[4096];
    ::lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    ::close(file_);
    ::unlink(path_.c_str());
    return text;
  }

private:
  int file_ = -1, savedOut_ = -1, savedErr_ = -1;
  std::string path_;
};

TEST(Solver, PrintsNothingOnTheConsole) {
  const Model lp = ladToy(0);
  const Model mip = ladToy(1);
  const Model noMip = ladToy(4);
  const Knapsack k = knapsack();
  ConsoleCapture capture;
  bool ok = true;
  for (LpMethod method : {LpMethod::Primal, LpMethod::PresolvedPrimal}) {
    SolveOptions options;
    options.lpMethod = method;
    ok = Solver(lp).solve(options) && ok;
    ok = Solver(mip).solve(options) && ok;
  }
  SolveOptions start;
  start.start = {1, 0, 0, 1, 0, 1, 0, 1};
  ok = Solver(k.model).solve(start) && ok;
  start.start.assign(8, 1.0); // infeasible start
  ok = Solver(k.model).solve(start) && ok;
  ok = !Solver(noMip).solve() && ok;
  const std::string text = capture.stop();
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "");
}

} // namespace
