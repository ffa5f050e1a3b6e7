// Gaussian elimination of a sparse matrix in Wide numbers.
#pragma once

#include <span>
#include <vector>

#include "fit/solve/wide_lp.h"

// Each column is paired with the row of its pivot. Columns that depend on the
// others are left out, and a row left over is paired with its unit column, so
// that the matrix B which is factored is always square and regular. Both sides
// of its equations are indexed by row.
class SparseLu {
public:
  SparseLu(int rows, std::vector<std::vector<Entry>> columns);

  // The index of the column paired with the row; -1 for its unit column.
  int columnOf(int row) const { return columnOf_[row]; }

  std::vector<Wide> solve(std::vector<Wide> b) const;           // B x = b
  std::vector<Wide> solveTransposed(std::vector<Wide> c) const; // y B = c

private:
  // The pivot, the rest of its column, and the multiples of that column that
  // were taken from others to clear the pivot's row.
  struct Step {
    Entry pivot;
    std::vector<Entry> below, taken;
  };
  std::vector<Step> steps_;
  std::vector<int> columnOf_;
};
