#include "fit/fit_table.h"

#include <cstddef>

#include "fit/routines.h"

void copyFitRows(const float *data, int R, int W, int heldOut, float *table,
                 float *heldOutRow) {
  const int m = W / 2;
  for (int d = 0, k = 0; d < R; ++d) {
    const float *src = data + static_cast<std::size_t>(d) * W;
    if (d == heldOut) {
      heldOutRow[0] = static_cast<float>(d + 1);
      for (int c = 1; c <= m; ++c)
        heldOutRow[c] = src[c];
      continue;
    }
    float *dst = table + static_cast<std::size_t>(k) * W;
    dst[0] = static_cast<float>(k + 1);
    for (int c = 1; c < W; ++c)
      dst[c] = src[c];
    ++k;
  }
}

int rankFit(float *table, int n, int W, const int *directions,
            std::vector<int> &counts, std::vector<float> &breakpoints,
            std::vector<int> &positions) {
  const int K = W / 2 - 1;
  counts.assign(K, 0);
  uniqFuncVals(table, counts.data(), directions, n, W);
  int T = 0;
  for (int c : counts)
    T += c;
  breakpoints.assign(T, 0.0f);
  getUniqValues(table, counts.data(), breakpoints.data(), W, n);
  positions.resize(static_cast<std::size_t>(n) * K);
  indicatorPositions(positions.data(), table, counts.data(), W, n);
  return T;
}
