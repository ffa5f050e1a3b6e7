// Sulvedrin's predictor: the line of the segment that holds the value, or of
// the first or last segment beyond the range; no trace.
#include <gtest/gtest.h>

#include <vector>

#include "fit/predictor.h"

namespace {

// Breakpoints and fitted values are stored variable after variable, and counts says how many
// belong to each one, so counts {3, 3} goes with six of both.
struct Case {
  std::vector<float> breakpoints, fitted;
  std::vector<int> counts;
  std::vector<float> x;
  float prediction;
  std::string console;
};

class EndSegmentPredictor : public ::testing::TestWithParam<Case> {};

TEST_P(EndSegmentPredictor, Predicts) {
  const Case &c = GetParam();
  const int m = static_cast<int>(c.x.size()) + 1;
  // With one x, m is 2: y sits at index 1, x at 2, the prediction at 3 and the residual at 4. No
  // case predicts the fill value -7, so a prediction left unwritten fails the check.
  std::vector<float> held(m + 3, -7.0f);
  held[1] = 4.0f;
  for (std::size_t v = 0; v < c.x.size(); ++v)
    held[v + 2] = c.x[v];
  ::testing::internal::CaptureStdout();
  getPredictedValues(c.breakpoints.data(), c.fitted.data(), held.data(),
                     c.counts.data(), 2 * m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
  EXPECT_FLOAT_EQ(held[m + 1], c.prediction);
  EXPECT_EQ(held[m + 2], 4.0f - held[m + 1]);
}

const std::vector<float> kUp = {1, 2, 4}, kDown = {4, 2, 1}, kFit = {0, 1, 5};

// In the last case x = 5 follows the slope 2 of (2, 1)-(4, 5) to 7, and x = 0 follows the slope -4
// of (2, 1)-(1, 5) to 9. The console shows the sum after each variable, 7 and then 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndSegmentPredictor,
    ::testing::Values(Case{kUp, kFit, {3}, {0}, -1, "-1\n"},
                      Case{kUp, kFit, {3}, {3}, 3, "3\n"},
                      Case{kUp, kFit, {3}, {5}, 7, "7\n"},
                      Case{kUp, kFit, {3}, {1}, 0, "0\n"},
                      Case{kUp, kFit, {3}, {2}, 1, "1\n"},
                      Case{kUp, kFit, {3}, {4}, 5, "5\n"},
                      Case{kDown, kFit, {3}, {5}, -0.5f, "-0.5\n"},
                      Case{kDown, kFit, {3}, {3}, 0.5f, "0.5\n"},
                      Case{kDown, kFit, {3}, {0}, 9, "9\n"},
                      Case{{0, 2}, {1, 3}, {2}, {-1}, 0, "0\n"},
                      Case{{0, 2}, {1, 3}, {2}, {3}, 4, "4\n"},
                      Case{{}, {}, {}, {}, 0, ""},
                      Case{{7}, {2.5f}, {1}, {9}, 2.5f, "2.5\n"},
                      Case{{1, 2, 4, 4, 2, 1},
                           {0, 1, 5, 0, 1, 5},
                           {3, 3},
                           {5, 0},
                           16,
                           "7\n16\n"}));

} // namespace
