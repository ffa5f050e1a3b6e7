/*
 * Checks the routines that turn a table of points into dense ranks, breakpoints and a 0/1
 * indicator, along with two small text helpers. Most tests go through rankAll, which ranks the
 * table first, because the counts from that step fix how many breakpoints there are and how wide
 * the indicator matrix is. The matrix and the position list are then built from the same ranks and
 * compared with known values or with each other. Slow reference versions of the ranking and the
 * breakpoint scan supply the expected results for random tables. Output buffers are often filled
 * with impossible values beforehand, so that a cell left unwritten shows up.
 */
#include "fit/routines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A point table built from value columns: row r gets id r + 1, y = 0, the
// given x values, and 1.0 in the rank columns.
std::vector<float> makeTable(const std::vector<std::vector<float>> &xs,
                             int rows) {
  const int K = static_cast<int>(xs.size());
  const int m = K + 1;
  // A row holds the id, y, K values and K ranks, 2 * (K + 1) cells in all. For K = 2 the values
  // are in columns 2 and 3 and the ranks in columns 4 and 5.
  const int W = 2 * m;
  std::vector<float> table(static_cast<std::size_t>(rows) * W, 1.0f);
  for (int r = 0; r < rows; ++r) {
    table[r * W] = static_cast<float>(r + 1);
    table[r * W + 1] = 0.0f;
    for (int v = 1; v <= K; ++v)
      table[r * W + v + 1] = xs[v - 1][r];
  }
  return table;
}

// Here v counts from 1, so with W = 6 the rank of variable 1 is in column 3 + 1 = 4.
float rankOf(const std::vector<float> &table, int W, int r, int v) {
  return table[r * W + W / 2 + v];
}

// Comparing bytes tells 0 from -0, which == does not, and lets a NaN match an identical NaN.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ranking as first defined: an exchange sort of whole rows per variable,
// dense ranks in the sorted order, then an exchange sort by id; breakpoints by
// a scan from row 0 for each rank.
void referenceRank(std::vector<float> &t, std::vector<int> &counts,
                   const std::vector<int> &dirs, int rows, int W) {
  const int m = W / 2;
  const int K = m - 1;
  auto swapRows = [&](int j, int k) {
    for (int c = 0; c < W; ++c)
      std::swap(t[j * W + c], t[k * W + c]);
  };
  for (int v = 1; v <= K; ++v) {
    const int c = v + 1;
    for (int j = 0; j + 1 < rows; ++j)
      for (int k = j + 1; k < rows; ++k) {
        // The comparison is strict in both directions, so equal values are not exchanged. Only the
        // flag 1 means ascending.
        const bool exchange = dirs[v - 1] == 1 ? t[j * W + c] > t[k * W + c]
                                               : t[k * W + c] > t[j * W + c];
        if (exchange)
          swapRows(j, k);
      }
    // Counting starts at 1 before any row is seen, so a table without rows still gets a count of 1
    // per variable.
    int rank = 1;
    for (int j = 0; j < rows; ++j) {
      // Equality decides whether a new rank starts, so 0 and -0 share one.
      if (j > 0 && !(t[j * W + c] == t[(j - 1) * W + c]))
        ++rank;
      t[j * W + m + v] = static_cast<float>(rank);
    }
    counts[v - 1] = rank;
  }
  // The ids rise with the original row order, so sorting by them undoes the exchanges made for
  // each variable. The breakpoint scan relies on this, because it takes the first row of each
  // rank.
  for (int j = 0; j + 1 < rows; ++j)
    for (int k = j + 1; k < rows; ++k)
      if (t[j * W] > t[k * W])
        swapRows(j, k);
}

std::vector<float> referenceBreakpoints(const std::vector<float> &t,
                                        const std::vector<int> &counts,
                                        int rows, int W) {
  const int m = W / 2;
  std::vector<float> bp;
  for (int v = 1; v < m; ++v)
    for (int q = 1; q <= counts[v - 1]; ++q)
      for (int r = 0; r < rows; ++r)
        if (t[r * W + m + v] == static_cast<float>(q)) {
          // The first row in storage order supplies the value. This matters when a rank covers
          // both 0 and -0, whose bits differ.
          bp.push_back(t[r * W + v + 1]);
          break;
        }
  return bp;
}

struct Ranked {
  std::vector<float> table;
  std::vector<int> counts;
  std::vector<float> breakpoints;
  int T = 0;
};

// The table is taken by value, so the caller's copy stays as it was and can be compared with the
// ranked one.
Ranked rankAll(std::vector<float> table, const std::vector<int> &dirs, int rows,
               int W) {
  Ranked out;
  out.table = std::move(table);
  out.counts.assign(dirs.size(), -7);
  uniqFuncVals(out.table.data(), out.counts.data(), dirs.data(), rows, W);
  // The counts must be written before this sum, which sizes the breakpoint array: one entry per
  // rank, variable after variable.
  out.T = std::accumulate(out.counts.begin(), out.counts.end(), 0);
  out.breakpoints.assign(out.T, -99.0f);
  getUniqValues(out.table.data(), out.counts.data(), out.breakpoints.data(), W,
                rows);
  return out;
}

TEST(Catnum, AppendsTheDecimalFormOfTheInteger) {
  // No separator is put before the number, so the last two cases meet: f, 1, 10 and f, 11, 0 both
  // give f110.
  struct Case {
    std::string s;
    int k;
    std::string expected;
  } cases[] = {
      {"f", 1, "f1"},
      {"c", 10, "c10"},
      {"z", 0, "z0"},
      {"e", -12, "e-12"},
      {"", 7, "7"},
      {"y", INT_MAX, "y2147483647"},
      {"y", INT_MIN, "y-2147483648"},
      {catnum("f", 1), 10, "f110"},
      {catnum("f", 11), 0, "f110"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(catnum(c.s, c.k), c.expected) << c.s << " " << c.k;
}

// Four rows of x = 3, 1, 3, 2 under both directions; flags 0, 2 and -1 all
// mean descending.
TEST(UniqFuncVals, RanksTiesAndDirections) {
  // Ascending order ranks 1, 2, 3 as 1, 2, 3, so the rows 3, 1, 3, 2 get ranks 3, 1, 3, 2.
  // Descending order gives the value 3 rank 1 and turns them into 1, 3, 1, 2.
  struct Case {
    int flag;
    std::vector<float> ranks;
    std::vector<float> breakpoints;
  } cases[] = {
      {1, {3, 1, 3, 2}, {1, 2, 3}},       {0, {1, 3, 1, 2}, {3, 2, 1}},
      {2, {1, 3, 1, 2}, {3, 2, 1}},       {-1, {1, 3, 1, 2}, {3, 2, 1}},
      {INT_MIN, {1, 3, 1, 2}, {3, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flag);
    const int W = 4;
    Ranked out = rankAll(makeTable({{3, 1, 3, 2}}, 4), {c.flag}, 4, W);
    ASSERT_EQ(out.counts, std::vector<int>{3});
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(rankOf(out.table, W, r, 1), c.ranks[r]) << "row " << r;
    EXPECT_EQ(out.breakpoints, c.breakpoints);

    // The fill of -1 shows that the zeros are written by the routine too and are not expected from
    // the caller.
    std::vector<int> matrix(4 * out.T, -1);
    createLPMatrix(matrix.data(), out.table.data(), out.counts.data(), W, 4,
                   out.T);
    // A rank q sets column q - 1: row 0 has rank 3 when ascending and rank 1 when descending.
    const int firstRowOne = c.flag == 1 ? 2 : 0; // x = 3 in row 0
    for (int q = 0; q < 3; ++q)
      EXPECT_EQ(matrix[q], q == firstRowOne ? 1 : 0);
  }
}

TEST(UniqFuncVals, VariablesAreRankedIndependentlyAndRowsKeepTheirPlace) {
  // Two variables with different orders and directions; the rows and their
  // value columns must come back untouched.
  const std::vector<float> x1 = {5, -1, 5, 0.5f, 7};
  const std::vector<float> x2 = {2, 2, 9, -3, 4};
  std::vector<float> table = makeTable({x1, x2}, 5);
  for (int r = 0; r < 5; ++r)
    table[r * 6 + 1] = 10.0f * r + 0.25f; // distinct y per row
  const std::vector<float> before = table;
  Ranked out = rankAll(table, {1, 0}, 5, 6);
  EXPECT_EQ(out.counts, (std::vector<int>{4, 4}));
  const float rank1[] = {3, 1, 3, 2, 4};
  const float rank2[] = {3, 3, 1, 4, 2};
  for (int r = 0; r < 5; ++r) {
    // Columns 0 to 3 are id, y and the two values. The distinct y values would reveal a row that
    // was left in sorted order.
    for (int c = 0; c <= 3; ++c)
      EXPECT_TRUE(sameBits(out.table[r * 6 + c], before[r * 6 + c]));
    EXPECT_EQ(rankOf(out.table, 6, r, 1), rank1[r]);
    EXPECT_EQ(rankOf(out.table, 6, r, 2), rank2[r]);
  }
  // The four breakpoints of the ascending variable come first, then the four of the descending
  // one, each group in its own rank order.
  EXPECT_EQ(out.breakpoints, (std::vector<float>{-1, 0.5f, 5, 7, 9, 4, 2, -3}));
}

TEST(UniqFuncVals, OneDistinctValue) {
  Ranked out = rankAll(makeTable({{4, 4, 4}}, 3), {1}, 3, 4);
  EXPECT_EQ(out.counts, std::vector<int>{1});
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(rankOf(out.table, 4, r, 1), 1.0f);
  EXPECT_EQ(out.breakpoints, std::vector<float>{4});
  std::vector<int> matrix(3, 0);
  createLPMatrix(matrix.data(), out.table.data(), out.counts.data(), 4, 3, 1);
  EXPECT_EQ(matrix, (std::vector<int>{1, 1, 1}));
}

TEST(UniqFuncVals, OneRow) {
  std::vector<float> table = makeTable({{2.5f}, {-8}, {0}}, 1);
  // With W = 8 the rank cells are columns 5 to 7.
  for (int v = 1; v <= 3; ++v)
    table[4 + v] = 42.0f; // rank cells are overwritten
  Ranked out = rankAll(table, {1, 0, 1}, 1, 8);
  EXPECT_EQ(out.counts, (std::vector<int>{1, 1, 1}));
  for (int v = 1; v <= 3; ++v)
    EXPECT_EQ(rankOf(out.table, 8, 0, v), 1.0f);
  EXPECT_EQ(out.breakpoints, (std::vector<float>{2.5f, -8, 0}));
  std::vector<int> matrix(3, 0);
  createLPMatrix(matrix.data(), out.table.data(), out.counts.data(), 8, 1, 3);
  EXPECT_EQ(matrix, (std::vector<int>{1, 1, 1}));
}

TEST(UniqFuncVals, NoRows) {
  const std::vector<int> dirs = {1, 0};
  std::vector<int> counts = {-5, 17};
  float sentinel = 3.0f; // must not be touched
  uniqFuncVals(&sentinel, counts.data(), dirs.data(), 0, 6);
  // Without rows each variable still counts one rank, so two breakpoints are written below and the
  // matrix call is given a width of 2.
  EXPECT_EQ(counts, (std::vector<int>{1, 1}));
  EXPECT_EQ(sentinel, 3.0f);

  // The breakpoints of a table without rows are defined as 0, and no row is
  // read.
  std::vector<float> breakpoints = {9, 9};
  getUniqValues(nullptr, counts.data(), breakpoints.data(), 6, 0);
  EXPECT_EQ(breakpoints, (std::vector<float>{0, 0}));
  // Null pointers are passed for table and output, so reading or writing a single row would fail
  // here.
  createLPMatrix(nullptr, nullptr, counts.data(), 6, 0, 2);
  indicatorPositions(nullptr, nullptr, counts.data(), 6, 0);
}

TEST(UniqFuncVals, NoExplanatoryVariable) {
  // W = 2: only id and y. Nothing is ranked and no count is written.
  std::vector<float> table = {1, 5, 2, 3, 3, 4};
  const std::vector<float> before = table;
  // The count, the breakpoint and the position each point at one real cell with a marker value, so
  // that a stray write for a variable that does not exist is caught.
  int count = -3;
  const int dir = 1;
  uniqFuncVals(table.data(), &count, &dir, 3, 2);
  EXPECT_EQ(table, before);
  EXPECT_EQ(count, -3);
  float breakpoint = 8;
  getUniqValues(table.data(), &count, &breakpoint, 2, 3);
  EXPECT_EQ(breakpoint, 8);
  int position = -3;
  indicatorPositions(&position, table.data(), &count, 2, 3);
  EXPECT_EQ(position, -3);
}

TEST(UniqFuncVals, ZeroAndNegativeZeroShareARankAndTheFirstRowsValue) {
  struct Case {
    std::vector<float> xs;
    bool negativeBreakpoint; // the first of them in storage order is -0
  } cases[] = {
      {{-0.0f, 1.0f, 0.0f}, true},
      {{0.0f, 1.0f, -0.0f}, false},
      {{1.0f, -0.0f, 0.0f, -0.0f}, true},
  };
  for (int flag : {1, 0}) {
    for (const Case &c : cases) {
      const int rows = static_cast<int>(c.xs.size());
      Ranked out = rankAll(makeTable({c.xs}, rows), {flag}, rows, 4);
      ASSERT_EQ(out.counts, std::vector<int>{2});
      // Zero is the smaller of the two distinct values, so it ranks first when ascending and
      // second when descending.
      const float zeroRank = flag == 1 ? 1.0f : 2.0f;
      for (int r = 0; r < rows; ++r) {
        if (c.xs[r] == 0.0f) {
          EXPECT_EQ(rankOf(out.table, 4, r, 1), zeroRank);
        }
      }
      const float zero = out.breakpoints[static_cast<int>(zeroRank) - 1];
      // This comparison holds for either sign of zero; only the sign bit below tells which row
      // supplied the breakpoint.
      EXPECT_EQ(zero, 0.0f);
      EXPECT_EQ(std::signbit(zero), c.negativeBreakpoint);
    }
  }
}

// Random tables with many ties (and 0 / -0) against the exchange-sort
// definition: same ranks, counts, breakpoints (bit for bit), row order and
// untouched value columns; the dense and the sparse indicator agree.
TEST(UniqFuncVals, MatchesTheExchangeSortDefinition) {
  // A fixed seed gives the same tables on each run, so a reported trial number can be reproduced.
  std::mt19937 gen(12345);
  const float pool[] = {-2.5f, -1, -0.0f, 0, 0.5f, 1, 3, 1e30f, -1e-40f};
  for (int trial = 0; trial < 400; ++trial) {
    const int rows = std::uniform_int_distribution<int>(0, 12)(gen);
    const int K = std::uniform_int_distribution<int>(0, 4)(gen);
    const int W = 2 * (K + 1);
    // Values are drawn from the first entries of the pool only. A limit of 1 makes all values
    // equal, and a limit of 4 or more lets both zeros occur.
    const int distinct = std::uniform_int_distribution<int>(1, 9)(gen);
    std::vector<float> table(static_cast<std::size_t>(rows) * W, 1.0f);
    for (int r = 0; r < rows; ++r) {
      table[r * W] = static_cast<float>(r + 1);
      table[r * W + 1] = static_cast<float>(gen() % 100);
      for (int v = 1; v <= K; ++v)
        table[r * W + v + 1] = pool[gen() % distinct];
    }
    std::vector<int> dirs(K);
    // The remainder is cast to int before 1 is taken off, as an unsigned 0 - 1 would wrap around.
    for (int &d : dirs)
      d = static_cast<int>(gen() % 4) - 1; // -1, 0, 1, 2

    std::vector<float> expected = table;
    std::vector<int> expectedCounts(K, -7);
    referenceRank(expected, expectedCounts, dirs, rows, W);
    Ranked out = rankAll(table, dirs, rows, W);

    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(out.counts, expectedCounts);
    for (std::size_t i = 0; i < table.size(); ++i)
      ASSERT_TRUE(sameBits(out.table[i], expected[i])) << "cell " << i;
    // Without rows the reference scan finds nothing and returns an empty list, while the routine
    // writes a 0 for each variable, so the two are compared only when there are rows.
    if (rows > 0) {
      std::vector<float> bp =
          referenceBreakpoints(expected, expectedCounts, rows, W);
      ASSERT_EQ(bp.size(), out.breakpoints.size());
      for (std::size_t i = 0; i < bp.size(); ++i)
        ASSERT_TRUE(sameBits(out.breakpoints[i], bp[i])) << "breakpoint " << i;
    }

    std::vector<int> matrix(static_cast<std::size_t>(rows) * out.T, -1);
    createLPMatrix(matrix.data(), out.table.data(), out.counts.data(), W, rows,
                   out.T);
    // The fill is -2 because -1 is itself a result, the mark for a rank that is out of range.
    std::vector<int> positions(static_cast<std::size_t>(rows) * K, -2);
    indicatorPositions(positions.data(), out.table.data(), out.counts.data(), W,
                       rows);
    for (int r = 0; r < rows; ++r) {
      // The dense row is rebuilt from the positions, one 1 per variable. Positions already include
      // the offset of their variable, so they index the full row directly.
      std::vector<int> dense(out.T, 0);
      for (int v = 0; v < K; ++v) {
        const int p = positions[r * K + v];
        ASSERT_GE(p, 0);
        dense[p] = 1;
      }
      for (int j = 0; j < out.T; ++j)
        ASSERT_EQ(matrix[r * out.T + j], dense[j]) << "row " << r;
    }
  }
}

// Larger tables of values spread over many magnitudes and both signs, so the
// sort meets keys that differ in every byte.
TEST(UniqFuncVals, MatchesTheDefinitionOnLargerContinuousTables) {
  std::mt19937 gen(777);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-40, 38);
  const int rows = 1500;
  const int W = 8;
  std::vector<float> table(rows * W, 1.0f);
  for (int r = 0; r < rows; ++r) {
    table[r * W] = static_cast<float>(r + 1);
    // The exponents reach from subnormal floats up to magnitudes just below 1e38, so the products
    // stay finite.
    table[r * W + 2] = mantissa(gen) * std::pow(10.0f, exponent(gen));
    // Only 200 whole values are possible for 1500 rows, which forces many ties in this column,
    // unlike its neighbours.
    table[r * W + 3] = static_cast<float>(gen() % 200) - 100.0f;
    table[r * W + 4] = mantissa(gen);
  }
  // The flag 5 is another value that means descending.
  const std::vector<int> dirs = {1, 0, 5};
  std::vector<float> expected = table;
  std::vector<int> expectedCounts(3);
  referenceRank(expected, expectedCounts, dirs, rows, W);
  Ranked out = rankAll(table, dirs, rows, W);
  ASSERT_EQ(out.counts, expectedCounts);
  for (std::size_t i = 0; i < table.size(); ++i)
    ASSERT_TRUE(sameBits(out.table[i], expected[i])) << "cell " << i;
  const std::vector<float> bp =
      referenceBreakpoints(expected, expectedCounts, rows, W);
  ASSERT_EQ(out.breakpoints.size(), bp.size());
  for (std::size_t i = 0; i < bp.size(); ++i)
    ASSERT_TRUE(sameBits(out.breakpoints[i], bp[i])) << "breakpoint " << i;
}

TEST(IndicatorPositions, RanksThatAreNoWholeNumberInRangeGetMinusOne) {
  // Rank cells set by hand: N_1 = 3, N_2 = 2.
  const int W = 6;
  const std::vector<int> counts = {3, 2};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float rank1[] = {1, 3, 2.5f, 2, 4, nan, 0};
  const float rank2[] = {2, 1, 1, 2, 2, 1, 3};
  // A valid rank of variable 1 maps to rank - 1, and one of variable 2 to 3 + rank - 1, so its
  // rank 2 becomes 4. The ranks 2.5, 4, NaN and 0 of variable 1 and the rank 3 of variable 2 give
  // -1.
  const int expected1[] = {0, 2, -1, 1, -1, -1, -1};
  const int expected2[] = {4, 3, 3, 4, 4, 3, -1};
  const int rows = 7;
  std::vector<float> table(rows * W, 0.0f);
  for (int r = 0; r < rows; ++r) {
    // Each value encodes its row, so a breakpoint shows where it was taken from: 13 is variable 1
    // in row 3.
    table[r * W + 2] = 10.0f + r;
    table[r * W + 3] = 20.0f + r;
    table[r * W + 4] = rank1[r];
    table[r * W + 5] = rank2[r];
  }
  std::vector<int> positions(rows * 2, -9);
  indicatorPositions(positions.data(), table.data(), counts.data(), W, rows);
  std::vector<int> matrix(rows * 5, -9);
  createLPMatrix(matrix.data(), table.data(), counts.data(), W, rows, 5);
  for (int r = 0; r < rows; ++r) {
    EXPECT_EQ(positions[r * 2], expected1[r]) << "row " << r;
    EXPECT_EQ(positions[r * 2 + 1], expected2[r]) << "row " << r;
    // A position of -1 matches no column, so the last row, where both ranks are out of range, is
    // all zeros.
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(matrix[r * 5 + j],
                j == expected1[r] || j == expected2[r] ? 1 : 0)
          << "row " << r << " column " << j;
  }
  // Only whole ranks in range supply breakpoints; the first such row wins.
  std::vector<float> bp(5, -1.0f);
  getUniqValues(table.data(), counts.data(), bp.data(), W, rows);
  // Rank 2 of variable 1 first occurs in row 3, hence 13, and rank 3 in row 1, hence 11. Variable
  // 2 finds rank 1 in row 1 and rank 2 in row 0.
  EXPECT_EQ(bp, (std::vector<float>{10, 13, 11, 21, 20}));
}

TEST(UniqFuncVals, NaNsGetValidRanksOfTheirOwnAfterAllNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> xs = {nan, 2, nan, 1, 2, nan};
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    Ranked first = rankAll(makeTable({xs}, 6), {flag}, 6, 4);
    // A second run on the same data must give each NaN the same rank again, although the order
    // among NaNs is not prescribed here.
    Ranked again = rankAll(makeTable({xs}, 6), {flag}, 6, 4);
    ASSERT_EQ(first.counts, std::vector<int>{5}); // 2 numbers + 3 NaNs
    std::set<float> nanRanks;
    for (int r = 0; r < 6; ++r) {
      const float rank = rankOf(first.table, 4, r, 1);
      EXPECT_TRUE(sameBits(rank, rankOf(again.table, 4, r, 1)));
      if (std::isnan(xs[r]))
        nanRanks.insert(rank);
      else
        EXPECT_EQ(rank, (xs[r] == 1) == (flag == 1) ? 1.0f : 2.0f);
    }
    // The numbers 1 and 2 take the first two ranks in either direction, which leaves 3, 4 and 5
    // for the three NaNs, one each.
    EXPECT_EQ(nanRanks, (std::set<float>{3, 4, 5}));
    std::vector<int> positions(6);
    indicatorPositions(positions.data(), first.table.data(),
                       first.counts.data(), 4, 6);
    for (int p : positions) {
      EXPECT_GE(p, 0);
      EXPECT_LT(p, 5);
    }
    // Index 2 belongs to rank 3, the first rank held by a NaN.
    EXPECT_TRUE(std::isnan(first.breakpoints[2]));
  }
}

TEST(UniqFuncVals, InfinitiesAreOrderedAtTheEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float lowest = std::numeric_limits<float>::lowest();
  const float denormal = std::numeric_limits<float>::denorm_min();
  Ranked out = rankAll(
      makeTable({{inf, -inf, lowest, denormal, -denormal, 0}}, 6), {1}, 6, 4);
  // The smallest subnormals on both sides keep ranks apart from 0, so six values give six
  // breakpoints.
  EXPECT_EQ(out.breakpoints,
            (std::vector<float>{-inf, lowest, -denormal, 0, denormal, inf}));
}

TEST(PrintArray, WritesFieldsOfFourAndTwoLineEnds) {
  const float matrix[] = {1, 2.5f, -3, 12345, 0.125f, 1e-7f};
  testing::internal::CaptureStdout();
  printArray(matrix, 2, 3);
  // Four is a minimum width: 12345, 0.125 and 1e-07 are longer and run together without a space.
  // Each row ends its line and two more line ends follow, so an empty matrix prints just those
  // two.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   1 2.5  -3\n123450.1251e-07\n\n\n");
  testing::internal::CaptureStdout();
  printArray(nullptr, 0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n");
}

} // namespace
