// Whole runs of both programs with scripted answers in a temporary directory.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "run_program.h"

namespace {

const std::string kMorlavent = MORLAVENT_PATH;
const std::string kSulvedrin = SULVEDRIN_PATH;

// The answers come from a script and are not echoed, so the prompts stand directly one after
// another. The last one has no line end, and the first slope prompt continues its line.
const std::string kPrompts = "Enter file name: \nEnter number of points to "
                             "omit: \nEnter beta: \nPredict one point at a "
                             "time? Yes - 1, No - 0: ";

// The programs ask in this order: file, points to omit, beta, mode, then one slope for each
// explanatory variable, 1 for rising and 0 for falling. The call for an exact fit gives
// "data.txt\n0\n0\n0\n1\n".
std::string answers(const std::string &file, const std::string &p,
                    const std::string &beta, const std::string &mode,
                    const std::vector<std::string> &directions) {
  std::string text = file + "\n" + p + "\n" + beta + "\n" + mode + "\n";
  for (const auto &d : directions)
    text += d + "\n";
  return text;
}

// Blank fields are dropped, so a run of blanks counts as one separator. An empty field between
// commas would vanish too and shift the later cells, which is why callers that index deep into a
// line check the size first. strtod also reads "nan".
std::vector<double> numbers(const std::string &line, char separator) {
  std::vector<double> out;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);)
    if (field.find_first_not_of(' ') != std::string::npos)
      out.push_back(std::strtod(field.c_str(), nullptr));
  return out;
}

// rfind with position 0 matches only at the start of the report, so the objective has to be its
// very first line. strtod stops at the line end.
double objectiveOf(const std::string &report) {
  const std::string label = "Objective value: ";
  EXPECT_EQ(report.rfind(label, 0), 0u) << report;
  return std::strtod(report.c_str() + label.size(), nullptr);
}

// One complete run, done in the constructor: data.txt is written first because the program reads
// it, and the directory stays a member so that the result files can be read afterwards. The
// accessors read the files anew at each call.
struct ProgramRun {
  TempDir dir;
  RunResult result;
  ProgramRun(const std::string &binary, const std::string &data,
             const std::string &input) {
    writeFile(dir / "data.txt", data);
    result = runProgram(binary, dir.path(), input);
  }
  std::string report() const { return readFile(dir / "testA.txt"); }
  std::string model() const { return readFile(dir / "QVNA.lp"); }
  bool has(const std::string &name) const {
    return std::filesystem::exists(dir / name);
  }
};

// y rises strictly with x: the rising fit is exact and unique.
const std::string kRising = "1 1\n2 2\n4 3\n";

TEST(EndToEnd, AllPointsExactFitReportAndConsole) {
  ProgramRun run(kMorlavent, kRising,
                 answers("data.txt", "0", "0", "0", {"1"}));
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, kPrompts + "Enter slope of variable 1: \n");
  EXPECT_EQ(run.result.err, "");
  // The columns are the function value of each variable, y, their sum as the prediction, and y
  // minus the prediction. In the data y comes first, so "4 3" is y = 4 at x = 3, and "x-f13,
  // 3.0000, 4.0000" is the third breakpoint of variable 1 with its x and its value.
  EXPECT_EQ(run.report(), "Objective value: 0\n"
                          "      1.0000      1.0000      1.0000      0.0000\n"
                          "      2.0000      2.0000      2.0000      0.0000\n"
                          "      4.0000      4.0000      4.0000      0.0000\n"
                          "x-f11, 1.0000, 1.0000\n"
                          "x-f12, 2.0000, 2.0000\n"
                          "x-f13, 3.0000, 4.0000\n");
}

TEST(EndToEnd, BetaLineAndAnswersTypedAheadOnOneLine) {
  // Answers are separated by any white space, so one line can carry all five. The beta line takes
  // second place in the report; with beta 0 it is absent.
  ProgramRun run(kMorlavent, kRising, "data.txt 0 2.5 0 1\n");
  EXPECT_EQ(run.result.status, 0);
  const auto report = lines(run.report());
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "Beta: 2.5");
}

TEST(EndToEnd, ThreeRowExampleHasObjectiveTwoAndItsModel) {
  ProgramRun run(kMorlavent, "1 5\n2 7\n4 7\n",
                 answers("data.txt", "0", "0", "0", {"1"}));
  ASSERT_EQ(run.result.status, 0);
  // Rows 2 and 3 share x = 7 and so share f12. Any value between 2 and 4 costs |2 - f12| + |4 -
  // f12| = 2, and f11 = 1 costs nothing.
  EXPECT_DOUBLE_EQ(objectiveOf(run.report()), 2.0);
  const std::string lp = run.model();
  // Each data row has two error terms, one for each sign, and c4 is the rising order between
  // neighbouring breakpoints.
  for (const char *row : {"c1: f11 + e11 - e12 = 1", "c2: f12 + e21 - e22 = 2",
                          "c3: f12 + e31 - e32 = 4", "c4: f11 - f12 <= 0"})
    EXPECT_NE(lp.find(row), std::string::npos) << row << "\n" << lp;
}

TEST(EndToEnd, FallingDirectionGivesBestNonIncreasingFit) {
  // Rising data fitted by a falling function: the best is a constant 2,
  // objective |1-2| + |4-2| = 3.
  ProgramRun run(kMorlavent, kRising,
                 answers("data.txt", "0", "0", "0", {"0"}));
  ASSERT_EQ(run.result.status, 0);
  EXPECT_NEAR(objectiveOf(run.report()), 3.0, 1e-9);
}

TEST(EndToEnd, NoExplanatoryVariableSumsAbsoluteY) {
  ProgramRun run(kMorlavent, "1.5\n-2\n3\n",
                 answers("data.txt", "0", "0", "0", {}));
  ASSERT_EQ(run.result.status, 0);
  // No slope is asked without an explanatory variable. The prediction is then 0, which leaves 1.5
  // + 2 + 3 = 6.5.
  EXPECT_EQ(run.result.out, kPrompts);
  EXPECT_EQ(run.report(), "Objective value: 6.5\n"
                          "      1.5000      0.0000      1.5000\n"
                          "     -2.0000      0.0000     -2.0000\n"
                          "      3.0000      0.0000      3.0000\n");
}

TEST(EndToEnd, TwoVariablesFitIsMonotoneAndSumsAddUp) {
  // y = x1 - x2 + noise, x1 rising, x2 falling.
  std::string data;
  unsigned seed = 7;
  // A small generator of its own gives the same data in every run. Unsigned arithmetic may wrap,
  // and the higher bits are used because the low ones of such a generator repeat quickly.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 1000);
  };
  for (int r = 0; r < 40; ++r) {
    const int x1 = next() % 20, x2 = next() % 15;
    data += std::to_string(x1 - x2 + (next() % 7 - 3)) + " " +
            std::to_string(x1) + " " + std::to_string(x2) + "\n";
  }
  ProgramRun run(kMorlavent, data,
                 answers("data.txt", "0", "0", "0", {"1", "0"}));
  ASSERT_EQ(run.result.status, 0);
  const auto report = lines(run.report());
  double absSum = 0;
  int rows = 0;
  std::vector<double> f1, f2;
  for (const auto &line : report) {
    // Breakpoint lines are cut after their first comma, which leaves x and the function value, so
    // at(1) is the value. What is neither a breakpoint nor the objective must be a table line.
    if (line.rfind("x-f1", 0) == 0)
      f1.push_back(numbers(line.substr(line.find(',') + 1), ',').at(1));
    else if (line.rfind("x-f2", 0) == 0)
      f2.push_back(numbers(line.substr(line.find(',') + 1), ',').at(1));
    else if (line.rfind("Objective", 0) != 0) {
      const auto cells = numbers(line, ' ');
      ASSERT_EQ(cells.size(), 5u) << line;
      // Printed numbers are rounded to 4 decimals and may each be off by 0.00005, so three of them
      // stay within 0.00015.
      EXPECT_NEAR(cells[0] + cells[1], cells[3], 2e-4) << line;
      EXPECT_NEAR(cells[2] - cells[3], cells[4], 2e-4) << line;
      absSum += std::fabs(cells[4]);
      ++rows;
    }
  }
  EXPECT_EQ(rows, 40);
  // With beta 0 and no omitted point the objective is just the sum of absolute residuals. Rounding
  // 40 of them adds at most 0.002.
  EXPECT_NEAR(absSum, objectiveOf(run.report()), 1e-2);
  // Breakpoints of a rising variable ascend, of a falling one descend; both
  // functions must not fall along their breakpoints' rank order.
  for (std::size_t j = 1; j < f1.size(); ++j)
    EXPECT_LE(f1[j - 1], f1[j] + 1e-4);
  // The falling variable is checked with <= as well, because its breakpoints are listed from the
  // largest x down. The tolerance covers the rounding of two printed values.
  for (std::size_t j = 1; j < f2.size(); ++j)
    EXPECT_LE(f2[j - 1], f2[j] + 1e-4);
}

// One rejected run. The message is a fragment that must occur in the error output, and name
// becomes part of the test name, so it must be unique and hold no blanks.
struct BadInput {
  const char *name;
  const char *data;
  const char *input;
  const char *message;
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, ClearMessageStatusOneAndNoFiles) {
  const BadInput &c = GetParam();
  ProgramRun run(kMorlavent, c.data, c.input);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.err.find(c.message), std::string::npos)
      << run.result.err;
  EXPECT_FALSE(run.has("testA.txt"));
  EXPECT_FALSE(run.has("QVNA.lp"));
}

// The second case shows that a missing file is reported ahead of an unreadable answer. Leaving one
// out needs two rows, since a single row would leave nothing to fit. In CountMismatch five numbers
// meet 2 * 3 = 6 places.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInput{"MissingFile", "1 2\n", "nosuch.txt 0 0 0 1\n",
                 "File could not be opened\n"},
        BadInput{"MissingFileAndBadAnswer", "1 2\n", "nosuch.txt 0 x 0 1\n",
                 "File could not be opened\n"},
        BadInput{"EmptyInput", "1 2\n", "", "File could not be opened\n"},
        BadInput{"Directory", "1 2\n", ". 0 0 0 1\n",
                 "Error: file could not be opened\n"},
        BadInput{"NotANumber", "1 2\n3 abc\n", "data.txt 0 0 0 1\n", "line 2"},
        BadInput{"CountMismatch", "1 2 3\n4 5\n", "data.txt 0 0 0 1 1\n",
                 "Error: "},
        BadInput{"NoRows", "\n \n", "data.txt 0 0 0\n", "Error: "},
        BadInput{"OneRowLeaveOneOut", "1 2\n", "data.txt 0 0 1 1\n",
                 "at least 2"},
        BadInput{"NegativeOmitted", "1 2\n2 3\n", "data.txt -1 0 0 1\n",
                 "must not be negative"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EndToEnd, UnwritableModelFileReportsKitErrorForEveryFit) {
  TempDir dir;
  writeFile(dir / "data.txt", kRising);
  // A directory in the model file's place cannot be replaced by a file.
  std::filesystem::create_directory(dir / "QVNA.lp");
  // An entry inside keeps the directory from being deleted like an empty one.
  std::filesystem::create_directory(dir / "QVNA.lp" / "keep");
  const RunResult r = runProgram(kMorlavent, dir.path(),
                                 answers("data.txt", "0", "0", "1", {"1"}));
  EXPECT_EQ(r.status, 0);
  const auto err = lines(r.err);
  // Mode 1 makes one fit for each of the three rows, and a fit that fails does not stop the next
  // or change the exit status.
  ASSERT_EQ(err.size(), 3u) << r.err;
  for (const auto &line : err)
    EXPECT_EQ(line.rfind("Concert exception caught: ", 0), 0u) << line;
  EXPECT_FALSE(std::filesystem::exists(dir / "testA.txt"));
}

TEST(EndToEnd, UncreatableResultFileEndsWithStatusOne) {
  TempDir dir;
  writeFile(dir / "data.txt", kRising);
  std::filesystem::create_directory(dir / "testA.txt");
  const RunResult r = runProgram(kMorlavent, dir.path(),
                                 answers("data.txt", "0", "0", "1", {"1"}));
  EXPECT_EQ(r.status, 1);
  // The first fit reaches the result file and ends the run there.
  EXPECT_EQ(r.out.substr(r.out.size() - 18), "Cannot open file.\n");
  // Finding the same place from both ends means the message occurs once, so the later fits did not
  // get that far.
  EXPECT_EQ(r.out.find("Cannot open file."), r.out.rfind("Cannot open file."));
}

TEST(EndToEnd, ResultFileCutShortEndsWithStatusOne) {
  std::string longTable; // its report fails in a write, not only at the close
  // 500 table lines of 49 characters make over 24,000, more than a usual stream buffer holds, so
  // output is forced out before the file is closed.
  for (int r = 0; r < 500; ++r)
    longTable += std::to_string(r % 7) + " " + std::to_string(r) + "\n";
  const struct {
    std::string binary, data, input;
  } cases[] = {{kMorlavent, kRising, "data.txt 0 0 0 1"},
               {kMorlavent, longTable, "data.txt 0 0 0 1"},
               {kMorlavent, kRising, "data.txt 0 0 1 1"},
               {kSulvedrin, kRising, "data.txt 1 2 0 1"},
               {kSulvedrin, kRising, "data.txt 0 2 1 1"}};
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir / "data.txt", c.data);
    // Writes to /dev/full fail on Linux as on a full disk, while opening it succeeds. Through the
    // link the program meets this under its usual result name.
    std::filesystem::create_symlink("/dev/full", dir / "testA.txt");
    const RunResult r = runProgram(c.binary, dir.path(), c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.err,
              "Error: cannot write \"testA.txt\": No space left on device\n");
  }
}

TEST(EndToEnd, UnreadableAnswerIsNamedAndNothingIsFitted) {
  const struct {
    // The message is compared as a beginning, so a case may leave out the rest. 3000000000 is
    // beyond a 32-bit int and is refused like a word.
    std::string binary, input, message;
  } cases[] = {
      {kSulvedrin, "data.txt\n0\n2.5\n1\n1\n1\n",
       "beta could not be read; it must be a whole number"},
      {kSulvedrin, "data.txt 0 3000000000 0 1 1", "beta could not be read"},
      {kMorlavent, "data.txt 0 0,5 0 1 1",
       "beta could not be read; it must be a number"},
      // ".5" would pass for beta, and every later answer for the next one.
      {kMorlavent, "data.txt 1.5 0 0 1 1",
       "the number of points to omit could not be read"},
      {kMorlavent, "data.txt -3000000000 0 0 1 1",
       "the number of points to omit could not be read"},
      {kMorlavent, "data.txt 0 0 yes 1 1",
       "the answer to \"Predict one point at a time?\" could not be read"},
      {kMorlavent, "data.txt 0 0 0 up 1",
       "the slope of variable 1 could not be read"},
      {kMorlavent, "data.txt 0 0 0 1 up",
       "the slope of variable 2 could not be read"},
      {kMorlavent, "data.txt 0", "beta could not be read (the input ended)"},
      {kSulvedrin, "data.txt 0 0 0 1\n",
       "the slope of variable 2 could not be read (the input ended)"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    // Two explanatory variables, so both slopes are asked for.
    writeFile(dir / "data.txt", "1 1 1\n2 2 2\n");
    writeFile(dir / "testA.txt", "an earlier run\n");
    const RunResult r = runProgram(c.binary, dir.path(), c.input);
    EXPECT_EQ(r.status, 1);
    // All prompts appear even when an early answer is bad; the error comes after the last question
    // and names the first bad answer alone.
    EXPECT_EQ(r.out,
              kPrompts +
                  "Enter slope of variable 1: \nEnter slope of variable 2: \n");
    EXPECT_TRUE(r.err.starts_with("Error: " + c.message)) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u);
    // An older result survives because the run ends before the result file is opened.
    EXPECT_EQ(readFile(dir / "testA.txt"), "an earlier run\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "QVNA.lp"));
  }
}

TEST(EndToEnd, LastAnswerNeedsNoLineEnd) {
  // The input stops right after the last digit, which must not be taken for a missing answer.
  ProgramRun run(kMorlavent, kRising, "data.txt 0 0 0 1");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(objectiveOf(run.report()), 0.0);
}

TEST(EndToEnd, LittleMemoryNeverAborts) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer cannot start in a limited address space";
#endif
  // What one failed fit prints. Three rows in mode 1 make it appear three times.
  const std::string failedFit =
      "Failed to optimize LP\nUnknown exception caught\n";
  // /dev/zero never ends, so reading it whole uses up the limit of 400 MiB and ends the run with
  // status 1. A huge number of points to omit fails inside each fit instead, and the run still
  // ends with status 0.
  const struct {
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {"/dev/zero 0 0 0 1", 1, "Error: out of memory\n"},
      {"data.txt 2000000000 0 1 1", 0, failedFit + failedFit + failedFit}};
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir / "data.txt", kRising);
    const RunResult r =
        runProgram(kMorlavent, dir.path(), c.input, {.memoryBytes = 400 << 20});
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(EndToEnd, CtrlCEndsALongSolve) {
  std::string data;
  for (long r = 0; r < 20000; ++r) {
    // 7919 and 20011 share no factor and r stays below 20011, so all 20000 values of x1 differ.
    // Each becomes a breakpoint, which makes the model large enough to still be solving when the
    // interrupt comes.
    const long x1 = r * 7919 % 20011, x2 = r * r % 19997;
    data += std::to_string(x1 * x1 / 20000 - x2) + " " + std::to_string(x1) +
            " " + std::to_string(x2) + "\n";
  }
  // The first input has beta 10 and leaves one out, the second omits 500 points in a single fit,
  // so the interrupt is tried on two kinds of model.
  for (const char *input : {"data.txt 0 10 1 1 0", "data.txt 500 0 0 1 0"}) {
    TempDir dir;
    writeFile(dir / "data.txt", data);
    const RunResult r =
        runProgram(kMorlavent, dir.path(), input,
                   {.timeoutSeconds = 120, .interruptAfter = "QVNA.lp"});
    // The run has to end by the signal itself and not by an ordinary exit.
    EXPECT_EQ(r.signal, SIGINT) << input;
  }
}

// ---- Omitted points -------------------------------------------------------

TEST(OmittedPoints, ExcusedRowsSelectorLinesAndBinaries) {
  ProgramRun run(kMorlavent, "1 5\n2 7\n4 7\n",
                 answers("data.txt", "1", "0", "0", {"1"}));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::string report = run.report();
  // One of the two rows at x = 7 is excused and f12 takes the y of the other, so nothing is left
  // to pay. Excusing row 2 or row 3 is equally good, which is why either z2 or z3 is accepted
  // below, but not both.
  EXPECT_NEAR(objectiveOf(report), 0.0, 1e-9);
  const auto all = lines(report);
  int selectors = 0;
  for (const auto &line : all)
    if (std::regex_match(line, std::regex("z[23] = 1\\.0000")))
      ++selectors;
  EXPECT_EQ(selectors, 1) << report;
  // Width-10 table lines, then the breakpoint lines: 4 decimals for the first
  // breakpoint, one decimal for every later number.
  EXPECT_EQ(all[1].size(), 40u);
  EXPECT_TRUE(std::regex_match(all[all.size() - 2],
                               std::regex("x-f11, 5\\.0000, -?[0-9]+\\.[0-9]")))
      << all[all.size() - 2];
  EXPECT_TRUE(std::regex_match(all.back(),
                               std::regex("x-f12, 7\\.0, -?[0-9]+\\.[0-9]")))
      << all.back();
  const std::string lp = run.model();
  const auto binaries = lp.find("Binaries");
  ASSERT_NE(binaries, std::string::npos) << lp;
  // The search starts at the Binaries heading, so a selector that appears only in a constraint
  // does not count.
  for (const char *z : {"z1", "z2", "z3"})
    EXPECT_NE(lp.find(z, binaries), std::string::npos);
}

TEST(OmittedPoints, ExcusedRowPaysBeyondTheShiftBound) {
  ProgramRun run(kMorlavent, "0 1\n0 1\n3000 1\n",
                 answers("data.txt", "1", "0", "0", {"1"}));
  ASSERT_EQ(run.result.status, 0);
  // All rows share x = 1 and one function value. At 0 the first two rows cost nothing, and the
  // excused third row is relieved of 1000 of its 3000.
  EXPECT_NEAR(objectiveOf(run.report()), 2000.0, 1e-6);
  EXPECT_NE(run.report().find("\nz3 = 1.0000\n"), std::string::npos);
}

TEST(OmittedPoints, MoreThanTheRowsFailsEveryFitAndKeepsOldResults) {
  for (const char *mode : {"0", "1"}) {
    TempDir dir;
    writeFile(dir / "data.txt", "1 5\n2 7\n4 7\n");
    writeFile(dir / "testA.txt", "an earlier run\n");
    const RunResult r = runProgram(kMorlavent, dir.path(),
                                   answers("data.txt", "4", "0", mode, {"1"}));
    EXPECT_EQ(r.status, 0);
    std::string expected;
    // Mode 0 makes a single fit, mode 1 one for each of the three rows.
    for (int fit = 0; fit < (mode[0] == '1' ? 3 : 1); ++fit)
      expected += "Failed to optimize LP\nUnknown exception caught\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(readFile(dir / "testA.txt"), "an earlier run\n");
    // The model is written before the solve, so it is there even though the fit failed.
    EXPECT_NE(readFile(dir / "QVNA.lp").find("Binaries"), std::string::npos);
  }
}

// ---- One point at a time --------------------------------------------------

const std::string kFiveRows = "1 1 5\n2 2 3\n4 3 3\n3 4 1\n5 5 0\n";

// The objective of an all-points fit of the given rows.
double allPointsObjective(const std::string &binary, const std::string &data,
                          const std::string &p, const std::string &beta) {
  // The slopes are fixed at rising x1 and falling x2. A leave-one-out run compared with this
  // objective must use the same two.
  ProgramRun run(binary, data, answers("data.txt", p, beta, "0", {"1", "0"}));
  EXPECT_EQ(run.result.status, 0);
  return objectiveOf(run.report());
}

// i counts from 0, while the row ids in the reports count from 1.
std::string withoutRow(const std::string &data, std::size_t i) {
  const auto all = lines(data);
  std::string out;
  for (std::size_t r = 0; r < all.size(); ++r)
    if (r != i)
      out += all[r] + "\n";
  return out;
}

struct LooCase {
  const char *name;
  // A short name, turned into the path by the test; anything but "morlavent" selects the other
  // program.
  const char *binary;
  const char *p, *beta;
  int width;
  // The line reads "Beta: 0.5" without omitted points and "Beta, 2" with them.
  const char *betaLine; // empty when none
};

class LeaveOneOutRun : public ::testing::TestWithParam<LooCase> {};

TEST_P(LeaveOneOutRun, TableLayoutAndEachObjectiveIsTheFitWithoutTheRow) {
  const LooCase &c = GetParam();
  const std::string binary =
      std::string(c.binary) == "morlavent" ? kMorlavent : kSulvedrin;
  ProgramRun run(binary, kFiveRows,
                 answers("data.txt", c.p, c.beta, "1", {"1", "0"}));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const auto all = lines(run.report());
  // Index of the first table line: 0, or 1 when a beta line stands before the table.
  std::size_t at = 0;
  if (*c.betaLine) {
    EXPECT_EQ(all.at(at++), c.betaLine);
  }
  const bool omitted = std::string(c.p) != "0";
  for (int i = 0; i < 5; ++i) {
    const std::string &line = all.at(at + i);
    // m + 3 = 6 cells and the objective, each `width` wide; with omitted
    // points "," after the objective and one 6-wide name field per point.
    std::string fields = line;
    if (omitted) {
      ASSERT_GE(line.size(), 8u);
      EXPECT_TRUE(std::regex_match(line.substr(line.size() - 7),
                                   std::regex(" {3,4}z[0-9]+,")))
          << line;
      // Removes the comma after the objective, the 6-wide name and its closing comma, 8 characters
      // in all, so the rest has the same form as without omitted points.
      fields = line.substr(0, line.size() - 8);
    }
    // Seven fields and the six commas between them: 76 characters at width 10, 111 at width 15.
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(7 * c.width + 6)) << line;
    const auto cells = numbers(fields, ',');
    ASSERT_EQ(cells.size(), 7u) << line;
    EXPECT_EQ(cells[0], i + 1);
    EXPECT_NEAR(cells[4] + cells[5], cells[1],
                2e-3 * (1 + std::fabs(cells[1])));
    // Holding out row i must cost the same as a separate run on data that never had the row.
    const double alone =
        allPointsObjective(binary, withoutRow(kFiveRows, i), c.p, c.beta);
    EXPECT_NEAR(cells[6], alone, 1e-4 * (1 + alone)) << "point " << i + 1;
  }
  EXPECT_EQ(all.at(at + 5), "");
  // Sulvedrin alone lists breakpoints after the blank line, 4 + 3 = 7 of them.
  const bool breakpoints = std::string(c.binary) == "sulvedrin";
  // The last fit leaves out row 5: x1 has 4 breakpoints, x2 has 3.
  EXPECT_EQ(all.size(), at + 6 + (breakpoints ? 7 : 0));
  if (breakpoints) {
    EXPECT_EQ(all.at(at + 6).rfind("x-f11, 1, ", 0), 0u) << all.at(at + 6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeaveOneOutRun,
    ::testing::Values(
        LooCase{"Morlavent", "morlavent", "0", "0", 10, ""},
        LooCase{"MorlaventBeta", "morlavent", "0", "0.5", 10, "Beta: 0.5"},
        LooCase{"MorlaventOmitted", "morlavent", "1", "0", 10, ""},
        LooCase{"MorlaventOmittedBeta", "morlavent", "1", "2", 10, "Beta, 2"},
        LooCase{"Sulvedrin", "sulvedrin", "0", "1", 15, "Beta: 1"},
        LooCase{"SulvedrinOmitted", "sulvedrin", "1", "2", 15, "Beta, 2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LeaveOneOut, MorlaventTracesExtrapolationOnTheConsole) {
  // Holding out the first row leaves x1 = 1 below every breakpoint of x1.
  ProgramRun run(kMorlavent, kFiveRows,
                 answers("data.txt", "0", "0", "1", {"1", "0"}));
  ASSERT_EQ(run.result.status, 0);
  EXPECT_TRUE(std::regex_search(run.result.out,
                                std::regex("\n4\n3\n x1: 2 x2: 1 x3: 5 y1: ")))
      << run.result.out;
  ProgramRun variant(kSulvedrin, kFiveRows,
                     answers("data.txt", "0", "0", "1", {"1", "0"}));
  EXPECT_EQ(variant.result.out.find(" x1: "), std::string::npos);
}

// Optima are not unique, so a fit that had seen its held-out row in any way
// could lean towards it.
TEST(LeaveOneOut, PredictionDoesNotDependOnTheHeldOutY) {
  for (const char *input : {"data.txt 0 0 1 1 0", "data.txt 1 2 1 1 0"}) {
    std::vector<double> predictions;
    for (std::string y : {"-40", "3.5", "40"}) {
      // The changing y belongs to the sixth and last row, so the last fit is the one that holds it
      // out.
      ProgramRun run(kMorlavent, kFiveRows + y + " 2.5 2\n", input);
      const auto all = lines(run.report());
      // The report ends with a blank line, so the last table line is the second from the end. Cell
      // 4 follows the id, y and two x values and is the prediction.
      predictions.push_back(numbers(all.at(all.size() - 2), ',').at(4));
    }
    EXPECT_EQ(predictions, std::vector(3, predictions[0])) << input;
  }
}

// With beta, a span of x beyond single precision leaves the curvature
// coefficients without a value: every fit that keeps both ends fails.
const std::string kWideLast = "1 1\n1 2\n1 -3e38\n7 3e38\n";
// The span is 6e38, above the largest float of about 3.4e38. Holding out either wide row removes
// it, so here fits 3 and 4 fail, while with kWideLast it is fits 1 and 2.
const std::string kWideFirst = "1 -3e38\n7 3e38\n1 1\n1 2\n";

void expectTwoFailedFits(const std::string &err) {
  const std::string line = "Concert exception caught: [^\n]* is not finite\n";
  // regex_match covers the whole text, so there must be exactly two such lines and nothing else.
  EXPECT_TRUE(std::regex_match(err, std::regex(line + line))) << err;
}

TEST(LeaveOneOut, FailedFitsShowNanAndTheTableIsStillWritten) {
  ProgramRun run(kMorlavent, kWideLast,
                 answers("data.txt", "0", "1", "1", {"1"}));
  ASSERT_EQ(run.result.status, 0);
  expectTwoFailedFits(run.result.err);
  const auto all = lines(run.report());
  // The beta line, four rows and the closing blank line.
  ASSERT_EQ(all.size(), 6u) << run.report();
  for (int i = 1; i <= 2; ++i) {
    // Row id, y and x as read; prediction, residual and objective unknown.
    const std::string id = std::to_string(i);
    EXPECT_TRUE(std::regex_match(
        all[i], std::regex(" +" + id + ", +[0-9]+, +[0-9]+, +nan, +nan, +nan")))
        << all[i];
  }
  // The last fit holds out its row and predicts it from the others.
  const auto last = numbers(all[4], ',');
  ASSERT_EQ(last.size(), 6u) << all[4];
  // The three rows that remain all have y = 1, so a constant 1 fits them without error or
  // curvature.
  EXPECT_NEAR(last[3], 1.0, 1e-4);
  EXPECT_NEAR(last[5], 0.0, 1e-9);
  EXPECT_EQ(all[5], "");
}

TEST(LeaveOneOut, FailedLastFitWritesNoTable) {
  ProgramRun run(kMorlavent, kWideFirst,
                 answers("data.txt", "0", "1", "1", {"1"}));
  // Failed fits do not change the exit status, even when the last one is among them.
  ASSERT_EQ(run.result.status, 0);
  expectTwoFailedFits(run.result.err);
  // Only the first two fits reached the result file: the beta line remains.
  EXPECT_EQ(run.report(), "Beta: 1\n");
}

// ---- Sulvedrin ------------------------------------------------------------

TEST(Sulvedrin, AllPointsLayoutLineByLine) {
  // A negative beta gives no beta line and the same exact fit as beta 0. Columns are 15 wide here.
  ProgramRun run(kSulvedrin, kRising,
                 answers("data.txt", "0", "-4", "0", {"1"}));
  ASSERT_EQ(run.result.status, 0);
  EXPECT_EQ(run.report(),
            "Objective value: 0\n"
            "         1.0000         1.0000         1.0000         0.0000\n"
            "         2.0000         2.0000         2.0000         0.0000\n"
            "         4.0000         4.0000         4.0000         0.0000\n"
            "x-f11, 1.0000, 1.0000\n"
            "x-f12, 2.0000, 2.0000\n"
            "x-f13, 3.0000, 4.0000\n");
}

// Only objectives are compared, because several fits can be equally good and the programs may
// choose different ones. The betas are whole numbers since Sulvedrin accepts no others.
TEST(BothPrograms, SameDataSameObjectives) {
  for (const char *p : {"0", "1"})
    for (const char *beta : {"0", "1", "3"})
      EXPECT_NEAR(allPointsObjective(kMorlavent, kFiveRows, p, beta),
                  allPointsObjective(kSulvedrin, kFiveRows, p, beta), 1e-6)
          << "p = " << p << ", beta = " << beta;
}

} // namespace
