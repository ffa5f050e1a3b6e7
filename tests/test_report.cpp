// The result file's layouts, written from fixed fitted values so that every
// character is known: both programs' widths, precisions and beta lines, the
// selector and breakpoint lines, and the leave-one-out table.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "fit/model.h"
#include "fit/report.h"
#include "problem.h"

namespace {

ProgramSettings morlavent() { return {}; }

ProgramSettings sulvedrin() {
  ProgramSettings s;
  s.integerBeta = true;
  s.plainTableWidth = s.omittedTableWidth = s.leaveOneOutWidth = 15;
  s.leaveOneOutObjectivePrecision = 5;
  s.breakpointLinesInLeaveOneOut = true;
  return s;
}

// Two rows (y, x) = (1, 2.25), (2, 3.5), rising, with fitted values
// f11 = 3.14159, f12 = 4 and, with omitted points, row 1 excused.
struct TwoRowFit {
  // Members are initialised in declaration order: the model is built from in, and values takes its
  // size from the model. Reordering them would read members that do not exist yet.
  FitInput in;
  kit::Model model;
  std::vector<double> values;

  explicit TwoRowFit(int p, float firstX = 2.25f)
      : in(Problem{{{1, firstX}, {2, 3.5f}}, {1}, 0.0f, p}.input()),
        model(buildFitModel(in)), values(model.numVariables()) {
    values[0] = 3.14159;
    values[1] = 4.0;
    // The selector exists only when points may be omitted. That of row 1 has index 8, behind the
    // two fitted values and six other entries.
    if (p != 0)
      values[2 + 3 * 2] = 1.0; // z1
  }
  SolvedFit solved(double objective) const {
    return SolvedFit{in, model, values, objective};
  }
};

Beta floatBeta(float v) { return Beta{false, v, 0}; }
Beta intBeta(int v) { return Beta{true, 0.0f, v}; }

TEST(AllPointsReport, MorlaventWithoutOmittedPoints) {
  TwoRowFit fit(0);
  std::ostringstream out;
  writeAllPointsReport(out, morlavent(), floatBeta(0.5f),
                       fit.solved(12.3456789));
  EXPECT_EQ(out.str(), "Objective value: 12.3457\n"
                       "Beta: 0.5\n"
                       "      3.1416      1.0000      3.1416     -2.1416\n"
                       "      4.0000      2.0000      4.0000     -2.0000\n"
                       "x-f11, 2.2500, 3.1416\n"
                       "x-f12, 3.5000, 4.0000\n");
}

// Columns are 10 wide here, against 12 without omitted points. The first x still has the table's
// four decimals, and every number after it has one, hence 2.2500 but 3.5.
TEST(AllPointsReport, MorlaventWithOmittedPoints) {
  TwoRowFit fit(1);
  std::ostringstream out;
  writeAllPointsReport(out, morlavent(), floatBeta(0.0f), fit.solved(0));
  EXPECT_EQ(out.str(), "Objective value: 0\n"
                       "    3.1416    1.0000    3.1416   -2.1416\n"
                       "    4.0000    2.0000    4.0000   -2.0000\n"
                       "z1 = 1.0000\n"
                       "x-f11, 2.2500, 3.1\n"
                       "x-f12, 3.5, 4.0\n");
}

TEST(AllPointsReport, SelectorWindowIsClosed) {
  TwoRowFit fit(1);
  // Both ends of the window count as selected, so 0.9 and 1.1 print the z1 line while 0.89 and
  // 1.11 do not.
  for (double value : {0.9, 1.1, 0.89, 1.11}) {
    fit.values[2 + 3 * 2] = value;
    std::ostringstream out;
    writeAllPointsReport(out, morlavent(), floatBeta(0.0f), fit.solved(0));
    const bool inside = value >= 0.9 && value <= 1.1;
    EXPECT_EQ(out.str().find("z1 = ") != std::string::npos, inside) << value;
  }
}

TEST(AllPointsReport, SulvedrinFifteenWideAndIntegerBeta) {
  // The plain table and the one with omitted points take their widths from separate settings, both
  // 15 here, so one expected row serves both values of p. The residual is 1 - 1.5 = -0.5.
  for (int p : {0, 1}) {
    TwoRowFit fit(p);
    fit.values[0] = 1.5;
    std::ostringstream out;
    writeAllPointsReport(out, sulvedrin(), intBeta(1), fit.solved(2));
    std::istringstream lines(out.str());
    std::string objective, beta, row;
    std::getline(lines, objective);
    std::getline(lines, beta);
    std::getline(lines, row);
    EXPECT_EQ(beta, "Beta: 1");
    EXPECT_EQ(row, "         1.5000         1.0000         1.5000"
                   "        -0.5000");
  }
}

// Zero and negative values are tried in both forms of Beta, since the float and the integer are
// held in separate fields.
TEST(AllPointsReport, NoBetaLineUnlessPositive) {
  TwoRowFit fit(0);
  for (const Beta &beta :
       {floatBeta(0.0f), floatBeta(-1.0f), intBeta(0), intBeta(-4)}) {
    std::ostringstream out;
    writeAllPointsReport(out, morlavent(), beta, fit.solved(0));
    EXPECT_EQ(out.str().find("Beta"), std::string::npos);
  }
}

// Three data rows (y, x): the leave-one-out results start from them.
const DataTable kData =
    Problem{{{1, 2.25f}, {2, 3.5f}, {10000, 3}}, {1}}.data();

// Runs the three steps in order on one shared result table and returns the text of the last step
// alone, which is where the whole table is written. With failMiddle the second step is never
// reported, so its row has no results to show.
std::string leaveOneOut(const ProgramSettings &settings, int p,
                        const Beta &beta, bool failMiddle) {
  LeaveOneOut loo(kData);
  std::string last;
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    if (failMiddle && i == 1)
      continue;
    TwoRowFit fit(p);
    std::ostringstream out;
    // The last objective differs from the others and has more digits than the table prints, which
    // makes its rounding visible.
    writeLeaveOneOutStep(out, settings, beta,
                         fit.solved(i == 2 ? 123.456789 : 1.5), i, loo);
    last = out.str();
  }
  ::testing::internal::GetCapturedStdout();
  return last;
}

// The third prediction is interpolated at x = 3, between 2.25 and 3.5: 3.14159 + 0.6 * 0.85841 =
// 3.6566, and 10000 less that prints as 9996.3 with five significant digits.
TEST(LeaveOneOutTable, MorlaventWithoutOmittedPoints) {
  EXPECT_EQ(leaveOneOut(morlavent(), 0, floatBeta(0.0f), false),
            "         1,         1,      2.25,    3.1416,   -2.1416,"
            "       1.5\n"
            "         2,         2,       3.5,         4,        -2,"
            "       1.5\n"
            "         3,     10000,         3,    3.6566,    9996.3,"
            "    123.46\n"
            "\n");
}

// The row of the missing fit keeps its y and x, but shows nan for prediction, residual and
// objective, and a blank selector cell. With omitted points four significant digits are kept, so
// 10000 becomes 1e+04.
TEST(LeaveOneOutTable, MorlaventWithOmittedPointsAndFailedMiddleFit) {
  EXPECT_EQ(leaveOneOut(morlavent(), 1, floatBeta(2.0f), true),
            "Beta, 2\n"
            "         1,         1,      2.25,     3.142,    -2.142,"
            "       1.5,    z1,\n"
            "         2,         2,       3.5,       nan,       nan,"
            "       nan,      ,\n"
            "         3,     1e+04,         3,     3.657,      9996,"
            "     123.5,    z1,\n"
            "\n");
}

TEST(LeaveOneOutTable, SulvedrinLastPointWithOmittedPoints) {
  const std::string text = leaveOneOut(sulvedrin(), 1, intBeta(3), false);
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);)
    all.push_back(line);
  // One beta line, three rows, an empty line and two breakpoint lines make seven. The objective
  // has its own precision of 5 and prints 123.46, while its neighbours keep four digits.
  ASSERT_EQ(all.size(), 7u) << text;
  EXPECT_EQ(all[0], "Beta, 3");
  EXPECT_EQ(all[3], "              3,          1e+04,              3,"
                    "          3.657,           9996,         123.46,    z1,");
  EXPECT_EQ(all[4], "");
  // The first breakpoint keeps the table's 5 digits, then one fixed decimal.
  EXPECT_EQ(all[5], "x-f11, 2.25, 3.1");
  EXPECT_EQ(all[6], "x-f12, 3.5, 4.0");
}

TEST(LeaveOneOutTable, SulvedrinBreakpointLinesBeforeTheLastPoint) {
  LeaveOneOut loo(kData);
  // An x of 0.123456 needs six significant digits, so it tells the first step's precision from the
  // five digits used after the table. A value such as 2.25 would look the same in both.
  TwoRowFit fit(0, 0.123456f);
  std::ostringstream first, last;
  ::testing::internal::CaptureStdout();
  writeLeaveOneOutStep(first, sulvedrin(), intBeta(0), fit.solved(1), 0, loo);
  writeLeaveOneOutStep(last, sulvedrin(), intBeta(0), fit.solved(1), 2, loo);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(first.str(), "x-f11, 0.123456, 3.14159\nx-f12, 3.5, 4\n");
  EXPECT_NE(last.str().find("\n\nx-f11, 0.12346, 3.1416\nx-f12, 3.5, 4\n"),
            std::string::npos)
      << last.str();
}

} // namespace
