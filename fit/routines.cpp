#include "fit/routines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <vector>

namespace {

// Cell (r, c) of a table with W cells per row; the index is formed in
// std::size_t so that rows * W may exceed the int range.
inline std::size_t cell(int r, int W, int c) {
  return static_cast<std::size_t>(r) * static_cast<std::size_t>(W) +
         static_cast<std::size_t>(c);
}

// Sort key of a value: an unsigned integer whose order is the value's rank
// order under the given direction. 0 and -0 map to one key, as they compare
// equal. Every NaN maps to kNaNKey, above all numbers in both directions.
constexpr std::uint32_t kNaNKey = 0xFFFFFFFFu;

inline std::uint32_t rankKey(float x, bool ascending) {
  if (std::isnan(x))
    return kNaNKey;
  if (x == 0.0f)
    x = 0.0f; // folds -0 into +0
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Order-preserving map of IEEE bits onto unsigned integers: negative values
  // are flipped entirely, positive ones get the top bit. Numbers land in
  // [0x007FFFFF, 0xFF800000], so kNaNKey stays above them in both directions.
  std::uint32_t key = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return ascending ? key : ~key;
}

// Sorts entries (key << 32 | row) by key, keeping entries of equal keys in
// their order: a least-significant-digit radix sort over the key's four
// bytes, O(n), that passes over any byte all keys share. Returns whichever of
// the two buffers holds the result.
const std::uint64_t *sortByKey(std::vector<std::uint64_t> &entries,
                               std::vector<std::uint64_t> &scratch) {
  const std::size_t n = entries.size();
  std::size_t histogram[4][256] = {};
  for (std::uint64_t entry : entries)
    for (int d = 0; d < 4; ++d)
      ++histogram[d][(entry >> (32 + 8 * d)) & 0xFFu];
  std::uint64_t *from = entries.data();
  std::uint64_t *to = scratch.data();
  for (int d = 0; d < 4; ++d) {
    const int shift = 32 + 8 * d;
    std::size_t *start = histogram[d];
    if (start[(from[0] >> shift) & 0xFFu] == n)
      continue;
    std::size_t offset = 0;
    for (int b = 0; b < 256; ++b) {
      const std::size_t count = start[b];
      start[b] = offset;
      offset += count;
    }
    for (std::size_t i = 0; i < n; ++i)
      to[start[(from[i] >> shift) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

// Rank q of a rank cell when it holds a whole number in 1..count, else 0.
inline int wholeRank(float rank, int count) {
  if (!(rank >= 1.0f) || !(static_cast<double>(rank) <= count))
    return 0; // also rejects NaN
  int q = static_cast<int>(rank);
  return static_cast<float>(q) == rank ? q : 0;
}

} // namespace

std::string catnum(std::string const &s, int k) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, k).ptr;
  std::string out;
  out.reserve(s.size() + static_cast<std::size_t>(end - digits));
  out.append(s).append(digits, end);
  return out;
}

void uniqFuncVals(float *table, int *counts, const int *directions, int rows,
                  int W) {
  const int m = W / 2;
  const int K = m - 1;
  if (K <= 0)
    return;
  if (rows <= 0) {
    std::fill(counts, counts + K, 1);
    return;
  }

  // Each row's key in the high half of an entry, its row index in the low
  // half, entered in row order. A stable sort by key orders the rows by value
  // and, among equal keys, by position, so the result is deterministic and
  // each NaN (all share one key) is a rank of its own in row order. The rows
  // themselves never move. The two buffers serve every variable.
  std::vector<std::uint64_t> entries(static_cast<std::size_t>(rows));
  std::vector<std::uint64_t> scratch(static_cast<std::size_t>(rows));
  for (int v = 1; v <= K; ++v) {
    const int valueCol = v + 1;
    const int rankCol = m + v;
    const bool ascending = directions[v - 1] == 1;
    for (int r = 0; r < rows; ++r)
      entries[static_cast<std::size_t>(r)] =
          static_cast<std::uint64_t>(
              rankKey(table[cell(r, W, valueCol)], ascending))
              << 32 |
          static_cast<std::uint32_t>(r);
    const std::uint64_t *sorted = sortByKey(entries, scratch);

    // Dense ranks: a row shares its predecessor's rank exactly when their
    // values compare equal, which for numbers means equal keys; a NaN equals
    // nothing and so always raises the rank.
    int rank = 0;
    std::uint32_t previous = kNaNKey;
    for (int i = 0; i < rows; ++i) {
      const std::uint64_t entry = sorted[i];
      const auto key = static_cast<std::uint32_t>(entry >> 32);
      if (key != previous || key == kNaNKey)
        ++rank;
      previous = key;
      const int r = static_cast<int>(entry & 0xFFFFFFFFu);
      table[cell(r, W, rankCol)] = static_cast<float>(rank);
    }
    counts[v - 1] = rank;
  }
}

void getUniqValues(const float *table, const int *counts, float *breakpoints,
                   int W, int rows) {
  const int m = W / 2;
  const int K = m - 1;
  if (K <= 0)
    return;
  std::size_t T = 0;
  for (int v = 0; v < K; ++v)
    T += static_cast<std::size_t>(counts[v]);
  // Entries that no row's rank reaches (only in a table without rows) stay 0.
  std::fill(breakpoints, breakpoints + T, 0.0f);

  // Walking the rows from the last to the first leaves in every entry the
  // value of the first row, in storage order, that carries its rank; this
  // decides which of 0 and -0 a shared breakpoint holds.
  for (int r = rows - 1; r >= 0; --r) {
    std::size_t base = 0;
    for (int v = 1; v <= K; ++v) {
      const int q = wholeRank(table[cell(r, W, m + v)], counts[v - 1]);
      if (q > 0)
        breakpoints[base + static_cast<std::size_t>(q - 1)] =
            table[cell(r, W, v + 1)];
      base += static_cast<std::size_t>(counts[v - 1]);
    }
  }
}

void createLPMatrix(int *matrix, const float *table, const int *counts, int W,
                    int rows, int T) {
  const int m = W / 2;
  const int K = m - 1;
  for (int r = 0; r < rows; ++r) {
    int *row = matrix + cell(r, T, 0);
    std::fill(row, row + std::max(T, 0), 0);
    int base = 0;
    for (int v = 1; v <= K; ++v) {
      const float rankLess1 = table[cell(r, W, m + v)] - 1.0f;
      for (int q = 1; q <= counts[v - 1] && base + q - 1 < T; ++q)
        if (rankLess1 == static_cast<float>(q - 1))
          row[base + q - 1] = 1;
      base += counts[v - 1];
    }
  }
}

void indicatorPositions(int *positions, const float *table, const int *counts,
                        int W, int rows) {
  const int m = W / 2;
  const int K = m - 1;
  if (K <= 0)
    return;
  for (int r = 0; r < rows; ++r) {
    int base = 0;
    for (int v = 1; v <= K; ++v) {
      const int q = wholeRank(table[cell(r, W, m + v)], counts[v - 1]);
      positions[cell(r, K, v - 1)] = q > 0 ? base + q - 1 : -1;
      base += counts[v - 1];
    }
  }
}

void printArray(const float *matrix, int rows, int columns) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j)
      std::cout << std::setw(4)
                << static_cast<double>(matrix[cell(i, columns, j)]);
    std::cout << std::endl;
  }
  std::cout << std::endl << std::endl;
}
