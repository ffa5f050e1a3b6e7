// Morlavent's predictor: interpolation on the segment that holds the value,
// the chord through the end breakpoints beyond the range, and its trace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/predictor.h"

namespace {

struct Case {
  std::vector<float> breakpoints, fitted;
  std::vector<int> counts;
  std::vector<float> x;
  float y, prediction;
  std::string console;
};

class ChordPredictor : public ::testing::TestWithParam<Case> {};

TEST_P(ChordPredictor, PredictsAndTraces) {
  const Case &c = GetParam();
  const int m = static_cast<int>(c.x.size()) + 1;
  std::vector<float> held(m + 3, -7.0f);
  held[0] = 1;
  held[1] = c.y;
  for (std::size_t v = 0; v < c.x.size(); ++v)
    held[v + 2] = c.x[v];
  ::testing::internal::CaptureStdout();
  getPredictedValues(c.breakpoints.data(), c.fitted.data(), held.data(),
                     c.counts.data(), 2 * m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
  EXPECT_FLOAT_EQ(held[m + 1], c.prediction);
  EXPECT_EQ(held[m + 2], c.y - held[m + 1]);
}

const std::vector<float> kUp = {1, 2, 4}, kDown = {4, 2, 1}, kFit = {0, 1, 5};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChordPredictor,
    ::testing::Values(
        Case{kUp, kFit, {3}, {3}, 10, 3, "3\n"},
        Case{kUp, kFit, {3}, {1}, 10, 0, "0\n"},
        Case{kUp, kFit, {3}, {2}, 10, 1, "1\n"},
        Case{kUp, kFit, {3}, {4}, 10, 5, "5\n"},
        Case{kUp,
             kFit,
             {3},
             {0},
             10,
             -5.0f / 3,
             "3\n2\n x1: 1 x2: 0 x3: 4 y1: 0 y2: -1.66667 y3: 5\n-1.66667\n"},
        Case{kUp,
             kFit,
             {3},
             {5},
             10,
             20.0f / 3,
             "3\n2\n x1: 1 x2: 5 x3: 4 y1: 0 y2: 6.66667 y3: 5\n6.66667\n"},
        Case{kDown, kFit, {3}, {3}, 10, 0.5f, "0.5\n"},
        Case{kDown,
             kFit,
             {3},
             {5},
             10,
             -5.0f / 3,
             "3\n2\n x1: 4 x2: 5 x3: 1 y1: 0 y2: -1.66667 y3: 5\n-1.66667\n"},
        Case{kDown,
             kFit,
             {3},
             {0},
             10,
             20.0f / 3,
             "3\n2\n x1: 4 x2: 0 x3: 1 y1: 0 y2: 6.66667 y3: 5\n6.66667\n"},
        // Two breakpoints: the chord is the segment itself.
        Case{{0, 2},
             {1, 3},
             {2},
             {3},
             0,
             4,
             "2\n1\n x1: 0 x2: 3 x3: 2 y1: 1 y2: 4 y3: 3\n4\n"},
        // No explanatory variable: nothing printed, prediction 0.
        Case{{}, {}, {}, {}, 2.5f, 0, ""},
        // A single breakpoint contributes its fitted value (a flat function).
        Case{{7}, {2.5f}, {1}, {9}, 0, 2.5f, "2.5\n"},
        // Two variables: a running sum per variable, and the second
        // variable's trace names its last breakpoint's index 5.
        Case{{1, 2, 4, 1, 2, 4},
             {0, 1, 5, 0, 1, 5},
             {3, 3},
             {3, 5},
             0,
             3 + 20.0f / 3,
             "3\n3\n5\n x1: 1 x2: 5 x3: 4 y1: 0 y2: 6.66667 y3: 5\n"
             "9.66667\n"}));

} // namespace
