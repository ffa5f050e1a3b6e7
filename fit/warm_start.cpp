/*
 * Fits the functions in turn, each to what the others leave of y, and repeats this for a fixed
 * number of sweeps without testing for convergence. `fitted` carries each row's current sum from
 * one function to the next, so it must change in step with x. Afterwards the levels are moved into
 * the first function and the error variables are derived from the final values.
 */
#include "fit/warm_start.h"

#include <cstddef>

namespace {

constexpr int kSweeps = 10;

// Replaces the block values by their weighted least-squares non-decreasing
// fit (pool adjacent violators): target[j] = sum[j] / weight[j].
void poolAdjacentViolators(const double *sum, const double *weight, int N,
                           double *out, std::vector<double> &blockSum,
                           std::vector<double> &blockWeight,
                           std::vector<int> &blockLength) {
  blockSum.clear();
  blockWeight.clear();
  blockLength.clear();
  for (int j = 0; j < N; ++j) {
    blockSum.push_back(sum[j]);
    blockWeight.push_back(weight[j]);
    blockLength.push_back(1);
    // Merge while the last block's mean lies below the one before it.
    while (blockSum.size() > 1) {
      const std::size_t b = blockSum.size() - 1;
      // Compares the means by cross-multiplication, which needs positive weights. Sums 3, 1, 5
      // with weights 1 merge the first two (3 > 1) into 4 / 2, and 2 <= 5 ends the merging: the
      // result is 2, 2, 5.
      if (blockSum[b - 1] * blockWeight[b] <= blockSum[b] * blockWeight[b - 1])
        break;
      blockSum[b - 1] += blockSum[b];
      blockWeight[b - 1] += blockWeight[b];
      blockLength[b - 1] += blockLength[b];
      blockSum.pop_back();
      blockWeight.pop_back();
      blockLength.pop_back();
    }
  }
  for (std::size_t b = 0, j = 0; b < blockSum.size(); ++b)
    for (int k = 0; k < blockLength[b]; ++k, ++j)
      out[j] = blockSum[b] / blockWeight[b];
}

} // namespace

std::vector<double> monotoneLeastSquaresStart(const FitInput &in) {
  const int K = in.K(), n = in.n, T = in.T;
  std::vector<double> x(static_cast<std::size_t>(T) + 2 * n, 0.0);
  std::vector<double> fitted(n, 0.0); // each row's sum of function values
  std::vector<double> sum(T), weight(T), fresh(T);
  std::vector<double> blockSum, blockWeight;
  std::vector<int> blockLength;
  std::vector<int> base(K);
  for (int v = 0, b = 0; v < K; b += in.counts[v], ++v)
    base[v] = b;
  auto y = [&](int r) {
    return static_cast<double>(
        in.table[static_cast<std::size_t>(r) * in.W + 1]);
  };
  auto column = [&](int r, int v) {
    return in.positions[static_cast<std::size_t>(r) * K + v];
  };

  for (int sweep = 0; sweep < kSweeps && K > 0; ++sweep)
    for (int v = 0; v < K; ++v) {
      const int b = base[v], N = in.counts[v];
      for (int j = 0; j < N; ++j)
        sum[b + j] = weight[b + j] = 0.0;
      for (int r = 0; r < n; ++r) {
        const int k = column(r, v);
        if (k < 0)
          continue;
        // Taking out this function's own share leaves the others' sum: with y = 10, fitted = 7 and
        // x[k] = 2 the target is 5.
        sum[k] += y(r) - (fitted[r] - x[k]);
        weight[k] += 1.0;
      }
      for (int j = 0; j < N; ++j)
        if (weight[b + j] == 0.0) // no row at this breakpoint: keep the value
          sum[b + j] = x[b + j], weight[b + j] = 1.0;
      poolAdjacentViolators(&sum[b], &weight[b], N, &fresh[b], blockSum,
                            blockWeight, blockLength);
      // This must come before x is overwritten, since it needs the difference between new and old
      // values.
      for (int r = 0; r < n; ++r) {
        const int k = column(r, v);
        if (k >= 0)
          fitted[r] += fresh[k] - x[k];
      }
      for (int j = 0; j < N; ++j)
        x[b + j] = fresh[b + j];
    }

  // Every function but the first starts at 0; the first takes up the levels.
  for (int v = 1; v < K; ++v) {
    // Copied first, because the loop below changes x[base[v]] in its first round.
    const double level = x[base[v]];
    for (int j = 0; j < in.counts[v]; ++j)
      x[base[v] + j] -= level;
    for (int j = 0; j < in.counts[0]; ++j)
      x[j] += level;
  }
  for (int r = 0; r < n; ++r) {
    double F = 0.0;
    for (int v = 0; v < K; ++v)
      if (column(r, v) >= 0)
        F += x[column(r, v)];
    // At most one of the two errors is nonzero, and F plus the first minus the second gives y: a
    // residual of -3 is stored as 0 and 3.
    const double residual = y(r) - F;
    x[T + 2 * r] = residual > 0 ? residual : 0.0;
    x[T + 2 * r + 1] = residual < 0 ? -residual : 0.0;
  }
  return x;
}
