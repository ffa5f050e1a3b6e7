// The LP writer: exact text of a small model, names made unique in the file,
// failures of writing a file, and files read back by glpsol giving the same
// optimum as our solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/model.h"
#include "kit/solver.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using kit::Model;
using kit::Sense;
using kit::Term;
using kit::VarKind;

// prefix, the number, suffix ("e12_1").
std::string label(const char *prefix, int number, const char *suffix = "") {
  std::string text(prefix);
  text.append(std::to_string(number));
  text.append(suffix);
  return text;
}

std::string lpText(const Model &model) {
  std::ostringstream out;
  kit::writeLp(model, out);
  return out.str();
}

std::set<std::string> entries(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

int addVar(Model &model, const char *name, double lo, double up,
           VarKind kind = VarKind::Continuous) {
  const int j = model.addVariable(lo, up, kind);
  model.setVariableName(j, name);
  return j;
}

int addRow(Model &model, const char *name, std::vector<Term> terms, Sense sense,
           double rhs) {
  const int r = model.addConstraint(terms, sense, rhs);
  model.setConstraintName(r, name);
  return r;
}

TEST(LpWriter, SmallModelText) {
  Model m;
  const double inf = kit::infinity;
  const int x = addVar(m, "x", 0, inf);
  const int y = addVar(m, "y", -inf, inf);
  const int z = addVar(m, "z", 0, 1, VarKind::Binary);
  const int w = addVar(m, "w", -2, 3);
  const int v = addVar(m, "v", 1.5, inf);
  const int u = addVar(m, "u", 2, 2);
  const int t = addVar(m, "t", -inf, 4);
  const int s = addVar(m, "s", 0, inf); // in no row, not in the objective
  const int k = addVar(m, "k", 0, 5, VarKind::Binary);
  const int q = addVar(m, "q", 0, 7);
  m.setObjective(x, 1);
  m.setObjective(y, -1);
  m.setObjective(z, 2.5);
  m.setObjective(v, 0.1);
  m.setObjective(w, -0.0);

  addRow(m, "c1", {{x, 1}, {y, 1}, {z, -2.5}}, Sense::GreaterEqual,
         static_cast<double>(0.1f));
  addRow(m, "c2", {{w, -1}, {u, 3}, {t, 1}, {k, -1}}, Sense::LessEqual, 1e-7);
  addRow(m, "c3", {{q, 2}, {v, -0.5}}, Sense::Equal, -3);
  addRow(m, "c4", {{x, 1}, {x, -1}}, Sense::GreaterEqual, -0.0);
  std::vector<Term> thirds;
  for (int j = 0; j < m.numVariables(); ++j)
    if (j != s)
      thirds.push_back({j, (j + 1) / 3.0});
  addRow(m, "c5", thirds, Sense::LessEqual, 1e300);

  const std::string expected = "Minimize\n"
                               " obj: x - y + 2.5 z + 0.1 v + 0 s\n"
                               "Subject To\n"
                               " c1: x + y - 2.5 z >= 0.10000000149011612\n"
                               " c2: - w + 3 u + t - k <= 1e-07\n"
                               " c3: 2 q - 0.5 v = -3\n"
                               " c4: 0 x >= 0\n"
                               " c5: 0.3333333333333333 x"
                               " + 0.6666666666666666 y + z"
                               " + 1.3333333333333333 w\n"
                               " + 1.6666666666666667 v + 2 u"
                               " + 2.3333333333333335 t + 3 k\n"
                               " + 3.3333333333333335 q <= 1e+300\n"
                               "Bounds\n"
                               " y free\n"
                               " -2 <= w <= 3\n"
                               " v >= 1.5\n"
                               " u = 2\n"
                               " -inf <= t <= 4\n"
                               " 0 <= k <= 5\n"
                               " 0 <= q <= 7\n"
                               "Generals\n"
                               " k\n"
                               "Binaries\n"
                               " z\n"
                               "End\n";
  EXPECT_EQ(lpText(m), expected);
}

TEST(LpWriter, LongExpressionsAreBrokenIntoShortLines) {
  Model m;
  std::vector<Term> row;
  for (int j = 0; j < 40000; ++j) {
    const int var = m.addVariable(-kit::infinity, kit::infinity);
    m.setVariableName(var, label("e", j + 1, "_2"));
    m.setObjective(var, -1.0 / (j + 3));
    row.push_back({var, 1.0 + j});
  }
  m.addConstraint(row, Sense::GreaterEqual, 0.5);
  m.setConstraintName(0, "c1");
  const std::string text = lpText(m);

  std::istringstream lines(text);
  std::string line;
  std::size_t count = 0, longest = 0, objectiveTerms = 0, rowTerms = 0;
  bool inObjective = false;
  while (std::getline(lines, line)) {
    ++count;
    longest = std::max(longest, line.size());
    if (line == "Minimize")
      inObjective = true;
    else if (line == "Subject To")
      inObjective = false;
    // Every term begins with a sign between blanks, but for a positive first
    // term of an expression.
    std::size_t signs = 0;
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
      signs += line[i] == ' ' && (line[i + 1] == '+' || line[i + 1] == '-') &&
               line[i + 2] == ' ';
    (inObjective ? objectiveTerms : rowTerms) += signs;
  }
  EXPECT_LE(longest, 80u);
  EXPECT_GT(count, 2000u);
  EXPECT_EQ(objectiveTerms, 40000u);
  EXPECT_EQ(rowTerms, 40000u - 1);
}

TEST(LpWriter, NamesAreMadeUniqueInTheFileOnly) {
  Model m;
  const int a = addVar(m, "f111", 0, 1);
  const int b = addVar(m, "f111", 0, 2);
  const int gen = m.addVariable(0, 3); // no name: "x2", taken by a later one
  const int x2 = addVar(m, "x2", 0, 4);
  const int c = addVar(m, "f111", 0, 5);
  const int kw = addVar(m, "free", 0, 6);  // a word of the format
  const int d = addVar(m, "f111~2", 0, 7); // already the first spare name
  const std::vector<Term> all = {{a, 1}, {b, 1},  {gen, 1}, {x2, 1},
                                 {c, 1}, {kw, 1}, {d, 1}};
  addRow(m, "c1", all, Sense::LessEqual, 1);
  addRow(m, "c1", all, Sense::LessEqual, 2);
  m.addConstraint(all, Sense::LessEqual, 3); // no name
  addRow(m, "obj", all, Sense::LessEqual, 4);

  const std::string text = lpText(m);
  const std::string row = " f111 + f111~3 + x2~2 + x2 + f111~4 + free~2 +"
                          " f111~2 <= ";
  EXPECT_NE(text.find("\n c1:" + row + "1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n c1~2:" + row + "2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n r2:" + row + "3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n obj~2:" + row + "4\n"), std::string::npos) << text;
  for (const char *bound :
       {" 0 <= f111 <= 1\n", " 0 <= f111~3 <= 2\n", " 0 <= x2~2 <= 3\n",
        " 0 <= x2 <= 4\n", " 0 <= f111~4 <= 5\n", " 0 <= free~2 <= 6\n",
        " 0 <= f111~2 <= 7\n"})
    EXPECT_NE(text.find(bound), std::string::npos) << bound;
  // The model keeps the names it was given.
  EXPECT_EQ(m.variableName(b), "f111");
  EXPECT_EQ(m.variableName(gen), "");
  EXPECT_EQ(m.constraintName(1), "c1");
}

TEST(LpWriter, NumbersThatCannotBeWrittenThrow) {
  const double nan = std::nan("");
  struct Case {
    const char *what;
    double coef, rhs, objective, lower;
  };
  const Case cases[] = {
      {"coefficient NaN", nan, 1, 1, 0},
      {"coefficient infinite", kit::infinity, 1, 1, 0},
      {"right-hand side NaN", 1, nan, 1, 0},
      {"objective infinite", 1, 1, -kit::infinity, 0},
      {"bound NaN", 1, 1, 1, nan},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    const int x = m.addVariable(c.lower, 1);
    m.setObjective(x, c.objective);
    const std::vector<Term> row = {{x, c.coef}};
    m.addConstraint(row, Sense::LessEqual, c.rhs);
    EXPECT_THROW(lpText(m), kit::Error);
  }
}

Model smallModel(int rows) {
  Model m;
  const int x = addVar(m, "x", 0, kit::infinity);
  const int y = addVar(m, "y", -kit::infinity, kit::infinity);
  m.setObjective(x, 1);
  for (int r = 0; r < rows; ++r)
    addRow(m, label("c", r + 1).c_str(), {{x, 1.0 + r}, {y, -1}},
           Sense::GreaterEqual, r * 0.25);
  return m;
}

TEST(LpFile, WritesThroughATemporaryFileRenamedIntoPlace) {
  TempDir dir;
  const fs::path path = dir.path() / "QVNA.lp";
  {
    std::ofstream old(path);
    old << "an older, longer file that must be replaced entirely\n";
  }
  const Model m = smallModel(3);
  kit::writeLpFile(m, path.string());
  EXPECT_EQ(readFile(path), lpText(m));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"QVNA.lp"});

  // The file gets the mode of any newly created file, not the private mode
  // of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(LpFile, FailuresThrowNameTheFileAndLeaveNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path() / "plain";
  { std::ofstream(file) << "x"; }
  fs::create_directory(dir.path() / "QVNA.lp");
  struct Case {
    const char *what;
    fs::path target;
    int error;
  };
  // Ordinary permissions do not stop root; these paths fail for anybody.
  const Case cases[] = {
      {"missing directory", dir.path() / "missing" / "QVNA.lp", ENOENT},
      {"parent is a file", file / "QVNA.lp", ENOTDIR},
      {"target is a directory", dir.path() / "QVNA.lp", EISDIR},
  };
  const std::set<std::string> before = entries(dir.path());
  const Model m = smallModel(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      kit::writeLpFile(m, c.target.string());
      ADD_FAILURE() << "no exception";
    } catch (const kit::Error &e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.target.string()), std::string::npos) << text;
      EXPECT_NE(text.find(std::strerror(c.error)), std::string::npos) << text;
    }
    EXPECT_EQ(entries(dir.path()), before);
  }

  // A stream whose device refuses every byte, reporting it by state or by
  // exception.
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  for (bool exceptions : {false, true}) {
    SCOPED_TRACE(exceptions);
    std::ostream out(&refusing);
    if (exceptions)
      out.exceptions(std::ios::badbit);
    EXPECT_THROW(kit::writeLp(m, out), kit::Error);
  }
}

TEST(LpFile, WriteErrorMidwayKeepsTheOldFile) {
  // A file size limit makes write() fail part way, as a full disk would.
  TempDir dir;
  const fs::path path = dir.path() / "QVNA.lp";
  { std::ofstream(path) << "previous model\n"; }
  const Model m = smallModel(2000);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    kit::writeLpFile(m, path.string());
  } catch (const kit::Error &e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
  EXPECT_EQ(readFile(path), "previous model\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"QVNA.lp"});
}

// ---------------------------------------------------------------------------
// Read-back by an independent reader and solver.

struct GlpsolResult {
  bool optimal = false;
  double objective = 0;
};

// Solves an LP file with glpsol; its solution goes to a temporary file
// (never to a device).
std::optional<GlpsolResult> glpsol(const fs::path &lp, const fs::path &dir) {
  const fs::path solution = dir / "glpsol.sol";
  const fs::path log = dir / "glpsol.log";
  const std::string command = std::string("'") + GLPSOL_PATH + "' --lp '" +
                              lp.string() + "' -w '" + solution.string() +
                              "' > '" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0)
    return std::nullopt;
  std::ifstream in(solution);
  std::string line;
  GlpsolResult result;
  while (std::getline(in, line)) {
    if (line.rfind("c Status:", 0) == 0)
      result.optimal = line.find("OPTIMAL") != std::string::npos;
    if (line.rfind("s ", 0) == 0) // the last field is the objective value
      result.objective = std::stod(line.substr(line.find_last_of(' ') + 1));
  }
  return result;
}

// A monotone additive least-absolute-deviation fit of y on two variables
// with all-distinct values; with selectors > 0, that many rows are excused
// through big-M shifts and 0-1 selectors.
struct AdditiveFit {
  Model model;
  std::vector<std::pair<int, double>> pins; // each later level fixed at 0
  double maxAbsY = 0;
};

AdditiveFit additiveFit(int rows, int selectors, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  const int K = 2;
  std::vector<std::vector<float>> x(K, std::vector<float>(rows));
  std::vector<float> y(rows);
  for (int r = 0; r < rows; ++r) {
    for (int v = 0; v < K; ++v)
      x[v][r] = unit(rng);
    y[r] = 3 * x[0][r] * x[0][r] - 2 * std::sqrt(x[1][r]) + noise(rng);
    if (r % 7 == 3)
      y[r] += 25.0f; // outliers for the selectors to find
  }
  AdditiveFit fit;
  Model &m = fit.model;
  // f(v, j) is the level of variable v at its j-th smallest value.
  std::vector<std::vector<int>> rank(K, std::vector<int>(rows));
  std::vector<int> firstF(K);
  for (int v = 0; v < K; ++v) {
    std::vector<int> order(rows);
    for (int r = 0; r < rows; ++r)
      order[r] = r;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return x[v][a] < x[v][b]; });
    for (int j = 0; j < rows; ++j)
      rank[v][order[j]] = j;
    firstF[v] = m.numVariables();
    for (int j = 0; j < rows; ++j) {
      const int f = m.addVariable(-kit::infinity, kit::infinity);
      m.setVariableName(f, label("f", v + 1) + std::to_string(j + 1));
    }
  }
  for (int v = 1; v < K; ++v)
    fit.pins.push_back({firstF[v], 0.0});
  std::vector<int> plus(rows), minus(rows), shift(rows, -1), sel(rows, -1);
  for (int r = 0; r < rows; ++r) {
    plus[r] = m.addVariable(0, kit::infinity);
    minus[r] = m.addVariable(0, kit::infinity);
    m.setVariableName(plus[r], label("e", r + 1, "_1"));
    m.setVariableName(minus[r], label("e", r + 1, "_2"));
    m.setObjective(plus[r], 1);
    m.setObjective(minus[r], 1);
  }
  if (selectors > 0)
    for (int r = 0; r < rows; ++r) {
      shift[r] = m.addVariable(-kit::infinity, kit::infinity);
      m.setVariableName(shift[r], label("y", r + 1));
    }
  if (selectors > 0)
    for (int r = 0; r < rows; ++r) {
      sel[r] = m.addVariable(0, 1, VarKind::Binary);
      m.setVariableName(sel[r], label("z", r + 1));
    }
  int name = 0;
  const auto named = [&](int row) {
    m.setConstraintName(row, label("c", ++name));
  };
  std::vector<Term> t;
  for (int r = 0; r < rows; ++r) {
    t.clear();
    for (int v = 0; v < K; ++v)
      t.push_back({firstF[v] + rank[v][r], 1});
    t.push_back({plus[r], 1});
    t.push_back({minus[r], -1});
    if (selectors > 0)
      t.push_back({shift[r], 1});
    named(m.addConstraint(t, Sense::Equal, y[r]));
    fit.maxAbsY = std::max(fit.maxAbsY, std::fabs(static_cast<double>(y[r])));
  }
  for (int v = 0; v < K; ++v)
    for (int j = 0; j + 1 < rows; ++j) {
      const Term mono[] = {{firstF[v] + j, 1}, {firstF[v] + j + 1, -1}};
      named(m.addConstraint(mono, Sense::LessEqual, 0));
    }
  if (selectors > 0) {
    for (int r = 0; r < rows; ++r) {
      const Term up[] = {{shift[r], 1}, {sel[r], -1000}};
      named(m.addConstraint(up, Sense::LessEqual, 0));
      const Term down[] = {{shift[r], 1}, {sel[r], 1000}};
      named(m.addConstraint(down, Sense::GreaterEqual, 0));
    }
    t.clear();
    for (int r = 0; r < rows; ++r)
      t.push_back({sel[r], 1});
    named(m.addConstraint(t, Sense::Equal, selectors));
  }
  return fit;
}

class ReadBack : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string path = GLPSOL_PATH;
    if (path.empty() || path.ends_with("NOTFOUND"))
      GTEST_SKIP() << "glpsol not found";
  }
  // Our optimum and glpsol's on the written file.
  void expectSameOptimum(const Model &model, const kit::SolveOptions &options,
                         double tolerance) {
    kit::Solver solver(model);
    ASSERT_TRUE(solver.solve(options));
    const fs::path path = dir_.path() / "model.lp";
    kit::writeLpFile(model, path.string());
    const auto other = glpsol(path, dir_.path());
    ASSERT_TRUE(other.has_value()) << readFile(dir_.path() / "glpsol.log");
    ASSERT_TRUE(other->optimal);
    EXPECT_NEAR(other->objective, solver.objectiveValue(),
                tolerance * std::max(1.0, std::fabs(other->objective)));
  }
  TempDir dir_;
};

TEST_F(ReadBack, SmallModelOfEveryKindOfBound) {
  // Every bound form, a binary, a general integer, an empty row and a
  // variable in no row must read back as the same model.
  Model m;
  const double inf = kit::infinity;
  const int x = addVar(m, "x", 0, inf);
  const int y = addVar(m, "y", -inf, inf);
  const int z = addVar(m, "z", 0, 1, VarKind::Binary);
  const int w = addVar(m, "w", -2, 3);
  const int t = addVar(m, "t", -inf, -1.25);
  const int k = addVar(m, "k", -3, 5, VarKind::Binary);
  const int s = addVar(m, "s", 1, inf);
  const int u = addVar(m, "u", 0.5, 0.5);
  m.setObjective(x, 1);
  m.setObjective(y, 0.5);
  m.setObjective(z, 3);
  m.setObjective(w, -1);
  m.setObjective(t, -1);
  m.setObjective(k, 0.7);
  m.setObjective(s, 2);
  addRow(m, "c1", {{x, 1}, {y, 1}, {z, 2}}, Sense::GreaterEqual, 0.1f);
  addRow(m, "c2", {{y, 1}, {w, -1}, {t, 0.25}, {u, 1}}, Sense::GreaterEqual,
         -4);
  addRow(m, "c3", {{x, 1}, {k, 1}, {y, -1}}, Sense::GreaterEqual, 1.5);
  addRow(m, "c4", {{z, 1}, {z, -1}}, Sense::LessEqual, 0);
  addRow(m, "c5", {{x, 1}, {y, -1}}, Sense::Equal, -0.75);
  expectSameOptimum(m, {}, 1e-12);
}

TEST_F(ReadBack, RepeatedNamesStayDistinctVariables) {
  // Were the two "a" one variable, the optimum would be 1.5, not 1.
  Model m;
  const int a1 = addVar(m, "a", 0, kit::infinity);
  const int a2 = addVar(m, "a", 0, kit::infinity);
  m.setObjective(a1, 1);
  m.setObjective(a2, 2);
  addRow(m, "c", {{a1, 1}, {a2, 1}}, Sense::GreaterEqual, 1);
  addRow(m, "c", {{a2, 1}}, Sense::LessEqual, 5);
  expectSameOptimum(m, {}, 1e-12);
  kit::Solver solver(m);
  ASSERT_TRUE(solver.solve());
  EXPECT_DOUBLE_EQ(solver.objectiveValue(), 1.0);
}

TEST_F(ReadBack, AdditiveFitWithPinnedLevels) {
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const AdditiveFit fit = additiveFit(150, 0, seed);
    kit::SolveOptions options;
    options.fixed = fit.pins;
    for (kit::LpMethod method :
         {kit::LpMethod::Primal, kit::LpMethod::PresolvedPrimal}) {
      options.lpMethod = method;
      expectSameOptimum(fit.model, options, 1e-9);
      kit::Solver solver(fit.model);
      ASSERT_TRUE(solver.solve(options));
      // With the free levels pinned, no value drifts off along them.
      for (double value : solver.values())
        ASSERT_LE(std::fabs(value), 4 * fit.maxAbsY);
    }
  }
}

TEST_F(ReadBack, AdditiveFitWithExcusedRows) {
  const AdditiveFit fit = additiveFit(16, 2, 7);
  kit::SolveOptions options;
  options.fixed = fit.pins;
  expectSameOptimum(fit.model, options, 1e-9);
}

} // namespace
