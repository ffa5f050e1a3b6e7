// A linear program in Wide numbers, as plain data:
//   maximise cost . z   subject to   A z = 0,   lower <= z <= upper.
#pragma once

#include <span>
#include <vector>

#include "fit/solve/wide.h"
#include "kit/solver.h"

struct Entry {
  int row;
  Wide value;
};

inline Wide dot(std::span<const Entry> entries, std::span<const Wide> perRow) {
  Wide sum;
  for (const Entry &entry : entries)
    sum += entry.value * perRow[entry.row];
  return sum;
}

struct Bounds {
  double lower, upper;
};

struct WideLp {
  int numColumns() const { return static_cast<int>(costs.size()); }
  std::span<const Entry> column(int j) const {
    return {entries.data() + start[j], entries.data() + start[j + 1]};
  }

  std::vector<int> start{0};
  std::vector<Entry> entries;
  std::vector<Wide> costs;
  std::vector<Bounds> bounds;
};

struct WideSolution {
  std::vector<Wide> prices; // per row; a row that is basic keeps the one it has
  std::vector<Wide> values; // per column
  kit::Basis basis;
};
