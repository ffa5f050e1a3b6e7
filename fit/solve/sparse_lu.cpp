/*
 * Each pass takes the shortest remaining column, picks a pivot in it and subtracts multiples of
 * that column from the others until the pivot's row is clear. The recorded steps hold the matrix
 * as a lower factor (pivots and what lies below them) times a unit upper factor (the multiples
 * taken). Both solves run through the steps once in elimination order and once in reverse,
 * overwriting the right side.
 */
#include "fit/solve/sparse_lu.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

namespace {

constexpr double kVanished = 1e-27;  // in columns of size about 1
constexpr double kPivotShare = 0.05; // of the largest entry in its column

double size(const Entry &entry) { return std::fabs(entry.value.rounded()); }

// Removes and returns a column's entry.
Entry extract(std::vector<Entry> &column, std::vector<Entry>::iterator entry) {
  const Entry found = std::exchange(*entry, column.back());
  column.pop_back();
  return found;
}

// The part of the matrix not yet eliminated.
class Remainder {
public:
  Remainder(int rows, std::vector<std::vector<Entry>> columns)
      : columns_(std::move(columns)), users_(rows), rowSizes_(rows),
        place_(rows, -1) {
    for (int j = 0; j < std::ssize(columns_); ++j) {
      for (const Entry &entry : columns_[j])
        link(entry.row, j);
      enqueue(j);
    }
  }

  // Takes out the shortest column, which causes the least fill; -1 at the end.
  int takeShortest(std::vector<Entry> &column) {
    for (; !queue_.empty(); queue_.pop())
      if (const auto [length, j] = queue_.top(); length == columns_[j].size()) {
        column = std::exchange(columns_[j], {});
        for (const Entry &entry : column)
          --rowSizes_[entry.row];
        return j;
      }
    return -1;
  }

  // Among the entries that are large enough, the one in the shortest row.
  auto choosePivot(std::vector<Entry> &column) const {
    const double largest = size(std::ranges::max(column, {}, size));
    if (largest < kVanished)
      return column.end();
    // False sorts before true, so entries below the share come last whatever their row. With sizes
    // 1, 0.2 and 0.04 the limit is 0.05: 0.2 wins if its row is shorter than that of 1, but 0.04
    // cannot win.
    return std::ranges::min_element(column, {}, [&](const Entry &entry) {
      return std::pair(size(entry) < kPivotShare * largest,
                       rowSizes_[entry.row]);
    });
  }

  // Clears the pivot's row; returns, by column, the multiples that took.
  std::vector<Entry> eliminate(const Entry &pivot,
                               std::span<const Entry> below) {
    std::vector<Entry> taken;
    // The loop calls subtract(), which appends to users_ for rows in `below`; the pivot's own row
    // must not be among them, or this iteration would be invalidated.
    for (int j : users_[pivot.row]) {
      std::vector<Entry> &column = columns_[j];
      if (column.empty())
        continue;
      // Entries that cancel to zero are kept, so a listed column that is not empty still has this
      // row.
      const auto inRow = std::ranges::find(column, pivot.row, &Entry::row);
      const Wide multiple = extract(column, inRow).value / pivot.value;
      subtract(j, multiple, below);
      // `row` holds a column index here until the constructor translates it.
      taken.push_back({j, multiple});
      enqueue(j);
    }
    return taken;
  }

private:
  void link(int row, int j) {
    users_[row].push_back(j);
    ++rowSizes_[row];
  }
  void enqueue(int j) {
    if (!columns_[j].empty())
      queue_.emplace(columns_[j].size(), j);
  }
  void subtract(int j, Wide multiple, std::span<const Entry> other) {
    std::vector<Entry> &column = columns_[j];
    // place_ gives each row's index in this column and must be all -1 again on return.
    for (int k = 0; k < std::ssize(column); ++k)
      place_[column[k].row] = k;
    for (const Entry &entry : other) {
      if (place_[entry.row] >= 0) {
        column[place_[entry.row]].value -= multiple * entry.value;
      } else {
        column.push_back({entry.row, -multiple * entry.value});
        link(entry.row, j);
      }
    }
    for (const Entry &entry : column)
      place_[entry.row] = -1;
  }

  using Waiting =
      std::pair<std::size_t, int>; // length (maybe outdated), column
  std::vector<std::vector<Entry>> columns_;
  std::vector<std::vector<int>> users_; // per row: the columns that have had it
  std::vector<int> rowSizes_, place_;
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue_;
};

} // namespace

SparseLu::SparseLu(int rows, std::vector<std::vector<Entry>> columns)
    : columnOf_(rows, -1) {
  std::vector<int> rowOf(columns.size(), -1);
  Remainder remainder(rows, std::move(columns));
  std::vector<Entry> column;
  for (int j; (j = remainder.takeShortest(column)) >= 0;) {
    const auto chosen = remainder.choosePivot(column);
    // The column has vanished, so it depends on those already taken; its rowOf stays -1.
    if (chosen == column.end())
      continue;
    const Entry pivot = extract(column, chosen);
    std::vector<Entry> taken = remainder.eliminate(pivot, column);
    steps_.push_back({pivot, std::move(column), std::move(taken)});
    columnOf_[pivot.row] = j;
    rowOf[j] = pivot.row;
  }
  // From here on a column goes by its row.
  for (Step &step : steps_) {
    for (Entry &entry : step.taken)
      entry.row = rowOf[entry.row];
    std::erase_if(step.taken, [](const Entry &e) { return e.row < 0; });
  }
}

// For columns (2, 4) and (6, 13) the first pivot is 2 and the multiple 3, leaving 13 - 3 * 4 = 1.
// With b = (8, 17) the forward pass gives (4, 1), and the backward pass 4 - 3 * 1 = 1, so x = (1,
// 1).
std::vector<Wide> SparseLu::solve(std::vector<Wide> b) const {
  for (const Step &step : steps_) {
    const Wide x = b[step.pivot.row] = b[step.pivot.row] / step.pivot.value;
    for (const Entry &entry : step.below)
      b[entry.row] -= entry.value * x;
  }
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step)
    b[step->pivot.row] -= dot(step->taken, b);
  return b;
}

std::vector<Wide> SparseLu::solveTransposed(std::vector<Wide> c) const {
  for (const Step &step : steps_)
    for (const Entry &entry : step.taken)
      c[entry.row] -= entry.value * c[step.pivot.row];
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step)
    c[step->pivot.row] =
        (c[step->pivot.row] - dot(step->below, c)) / step->pivot.value;
  return c;
}
