// Every model a program exports is re-read and solved by glpsol, and glpsol's
// optimum must match the objective the program reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "run_program.h"

extern char **environ;

namespace {

const std::string kMorlavent = MORLAVENT_PATH;
const std::string kSulvedrin = SULVEDRIN_PATH;
const std::string kGlpsol = GLPSOL_PATH;

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// A generated table: one character per explanatory variable in `columns`
// ('t': integers with few distinct values, so many ties; 'c': continuous with
// three decimals), one direction answer per variable in `directions`.
struct Table {
  const char *name;
  const char *program; // "morlavent" or "sulvedrin"
  unsigned seed;
  int rows;
  const char *columns;
  const char *directions;
  const char *beta;
  int omit;
  int outliers;       // rows pushed far off the trend
  double outlierSize; // how far
  bool againstTrend;  // the data trend opposes every stated direction
};

std::string binaryOf(const Table &t) {
  return std::string(t.program) == "sulvedrin" ? kSulvedrin : kMorlavent;
}

// Rows of y x_1 .. x_K: a monotone additive trend (rising for direction 1,
// falling otherwise, or the reverse when againstTrend) plus uniform noise and
// the requested outliers. The generator's raw output is used directly so the
// table is the same with every standard library.
std::string generate(const Table &t) {
  std::mt19937 rng(t.seed);
  auto uniform = [&rng] { return rng() / 4294967296.0; };
  const std::string cols = t.columns;
  const auto dirs = words(t.directions);
  std::vector<std::vector<double>> x(t.rows, std::vector<double>(cols.size()));
  std::vector<double> y(t.rows);
  for (int r = 0; r < t.rows; ++r) {
    double trend = 0;
    for (std::size_t v = 0; v < cols.size(); ++v) {
      const double u = uniform();
      x[r][v] = cols[v] == 't' ? std::floor(u * (4 + v))
                               : std::round(u * 10000) / 1000;
      const double shape = v == 0   ? x[r][v]
                           : v == 1 ? 3 * std::sqrt(x[r][v])
                                    : x[r][v] * x[r][v] / 5;
      const bool rising = (dirs.at(v) == "1") != t.againstTrend;
      trend += (rising ? 1 : -1) * (1 + 0.5 * v) * shape;
    }
    y[r] = trend + 4 * (uniform() - 0.5);
  }
  for (int o = 0; o < t.outliers; ++o)
    y[rng() % t.rows] += (rng() % 2 ? 1 : -1) * t.outlierSize;
  std::string data;
  char cell[64];
  for (int r = 0; r < t.rows; ++r) {
    std::snprintf(cell, sizeof cell, "%.3f", y[r]);
    data += cell;
    for (std::size_t v = 0; v < cols.size(); ++v) {
      std::snprintf(cell, sizeof cell, cols[v] == 't' ? " %.0f" : " %.3f",
                    x[r][v]);
      data += cell;
    }
    data += "\n";
  }
  return data;
}

std::string answers(const Table &t, const char *mode) {
  std::string text = "data.txt\n" + std::to_string(t.omit) + "\n" + t.beta +
                     "\n" + mode + "\n";
  for (const auto &d : words(t.directions))
    text += d + "\n";
  return text;
}

struct GlpsolResult {
  std::string status; // "OPTIMAL", "INTEGER OPTIMAL", ...
  double objective = NAN;
  std::string output; // the whole solution file, for messages
};

// Solves an LP-format model file with glpsol; its printable solution goes to
// a file in `dir`, its console output to another.
GlpsolResult solveWithGlpsol(const std::filesystem::path &model,
                             const TempDir &dir) {
  const std::string solution = (dir / "glpsol.out").string();
  const std::string log = (dir / "glpsol.log").string();
  std::vector<std::string> args = {
      kGlpsol, "--lp", model.string(), "-o", solution, "--tmlim", "60"};
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kGlpsol.c_str(), &actions, nullptr,
                                  argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  GlpsolResult result;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << kGlpsol;
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.output = readFile(solution);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "glpsol failed:\n"
      << readFile(log);
  std::smatch m;
  if (std::regex_search(result.output, m,
                        std::regex("Status:\\s+([A-Z ]*[A-Z])")))
    result.status = m[1];
  if (std::regex_search(result.output, m,
                        std::regex("Objective:\\s+\\S+ = (\\S+)")))
    result.objective = std::strtod(m[1].str().c_str(), nullptr);
  return result;
}

double reportedObjective(const std::string &report) {
  const std::string label = "Objective value: ";
  EXPECT_EQ(report.rfind(label, 0), 0u) << report;
  return std::strtod(report.c_str() + label.size(), nullptr);
}

// Equal within relative 1e-7 or the rounding to `digits` significant digits
// (plus `narrowing`, relative), whichever is coarser; near zero within 1e-9.
bool sameObjective(double a, double b, int digits, double narrowing = 0) {
  const double scale = std::max(std::fabs(a), std::fabs(b));
  const double printed = 0.5 * std::pow(10.0, 1 - digits) + narrowing;
  return std::fabs(a - b) <= std::max({1e-7 * scale, printed * scale, 1e-9});
}

class IndependentSolve : public ::testing::TestWithParam<Table> {
protected:
  void SetUp() override {
    if (kGlpsol.empty())
      GTEST_SKIP() << "glpsol not found";
  }
};

TEST_P(IndependentSolve, GlpsolOptimumEqualsReportedObjective) {
  const Table &t = GetParam();
  TempDir dir;
  const std::string data = generate(t);
  writeFile(dir / "data.txt", data);
  const RunResult run = runProgram(binaryOf(t), dir.path(), answers(t, "0"));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.err, "");
  ASSERT_TRUE(std::filesystem::exists(dir / "testA.txt"));
  const double reported = reportedObjective(readFile(dir / "testA.txt"));

  TempDir scratch;
  const GlpsolResult glpk = solveWithGlpsol(dir / "QVNA.lp", scratch);
  EXPECT_EQ(glpk.status, t.omit > 0 ? "INTEGER OPTIMAL" : "OPTIMAL")
      << glpk.output;
  EXPECT_TRUE(sameObjective(glpk.objective, reported, 6))
      << "glpsol " << glpk.objective << ", reported " << reported << "\ndata:\n"
      << data;
}

// The MIP cases (omitted points) stay at 12 rows or fewer.
INSTANTIATE_TEST_SUITE_P(
    Tables, IndependentSolve,
    ::testing::Values(Table{"OneContinuousRising", "morlavent", 11, 20, "c",
                            "1", "0", 0, 0, 0, false},
                      Table{"OneTiedFalling", "morlavent", 12, 30, "t", "0",
                            "0", 0, 0, 0, false},
                      Table{"OneContinuousAgainstTrendBeta", "morlavent", 13,
                            40, "c", "1", "3", 0, 0, 0, true},
                      Table{"TwoContinuousMixedDirections", "morlavent", 14, 40,
                            "cc", "1 0", "0", 0, 0, 0, false},
                      Table{"TwoTiedBetaHalf", "morlavent", 15, 50, "tt", "1 1",
                            "0.5", 0, 0, 0, false},
                      Table{"ThreeMixedColumns", "morlavent", 16, 60, "tct",
                            "1 -1 1", "0", 0, 0, 0, false},
                      Table{"ThreeContinuousFallingBeta", "morlavent", 17, 60,
                            "ccc", "0 0 0", "3", 0, 0, 0, false},
                      Table{"OmitOneTied", "morlavent", 21, 10, "t", "1", "0",
                            1, 1, 30, false},
                      Table{"OmitTwoMixedColumns", "morlavent", 22, 12, "ct",
                            "1 0", "0", 2, 2, 25, false},
                      Table{"OmitOneTiedBetaHalf", "morlavent", 23, 12, "tt",
                            "0 1", "0.5", 1, 1, 40, false},
                      Table{"OmitOneBeyondShiftBound", "morlavent", 24, 10, "c",
                            "1", "0", 1, 1, 1500, false},
                      Table{"OmitTwoThreeVariablesBeta", "morlavent", 25, 12,
                            "ttt", "1 0 1", "3", 2, 1, 50, false},
                      Table{"VariantTwoContinuousBeta", "sulvedrin", 31, 40,
                            "cc", "0 1", "2", 0, 0, 0, false},
                      Table{"VariantThreeMixed", "sulvedrin", 32, 40, "ttc",
                            "1 1 0", "0", 0, 0, 0, false},
                      Table{"VariantOmitOneTiedBeta", "sulvedrin", 33, 10, "t",
                            "0", "1", 1, 1, 20, false}),
    [](const auto &info) { return std::string(info.param.name); });

// One point at a time: after the run "QVNA.lp" holds the model of the fit
// that held out the last row, whose objective ends the table's last line.
class IndependentLeaveOneOut : public IndependentSolve {};

TEST_P(IndependentLeaveOneOut, GlpsolOptimumEqualsLastFitsObjective) {
  const Table &t = GetParam();
  TempDir dir;
  const std::string data = generate(t);
  writeFile(dir / "data.txt", data);
  const RunResult run = runProgram(binaryOf(t), dir.path(), answers(t, "1"));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.err, "");
  const auto report = lines(readFile(dir / "testA.txt"));
  // The table ends at the first empty line.
  const auto end = std::find(report.begin(), report.end(), "");
  ASSERT_NE(end, report.end()) << readFile(dir / "testA.txt");
  ASSERT_NE(end, report.begin());
  const std::string &last = *(end - 1);
  // Fields: row id, y, x_1 .. x_K, predicted value, residual, objective.
  std::vector<std::string> fields;
  std::istringstream in(last);
  for (std::string field; std::getline(in, field, ',');)
    fields.push_back(field);
  const std::size_t objectiveField = words(t.directions).size() + 4;
  ASSERT_GT(fields.size(), objectiveField) << last;
  EXPECT_EQ(std::strtod(fields[0].c_str(), nullptr), t.rows) << last;
  const double reported = std::strtod(fields[objectiveField].c_str(), nullptr);
  // Morlavent writes 4 significant digits with omitted points.
  const int digits =
      t.omit > 0 && std::string(t.program) == "morlavent" ? 4 : 5;

  TempDir scratch;
  const GlpsolResult glpk = solveWithGlpsol(dir / "QVNA.lp", scratch);
  EXPECT_EQ(glpk.status, t.omit > 0 ? "INTEGER OPTIMAL" : "OPTIMAL")
      << glpk.output;
  // The table's objective went through single precision first.
  EXPECT_TRUE(sameObjective(glpk.objective, reported, digits, 1e-7))
      << "glpsol " << glpk.objective << ", reported " << reported << " in\n"
      << last << "\ndata:\n"
      << data;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, IndependentLeaveOneOut,
    ::testing::Values(Table{"TwoVariablesBeta", "morlavent", 41, 8, "ct", "1 0",
                            "0.5", 0, 0, 0, false},
                      Table{"VariantTwoVariablesBeta", "sulvedrin", 42, 8, "ct",
                            "0 1", "2", 0, 0, 0, false},
                      Table{"OmitOne", "morlavent", 43, 8, "c", "1", "0", 1, 1,
                            30, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
