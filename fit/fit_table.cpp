/*
 * Turns the data rows into a ranked table. Ranking fills the rank columns and the counts, from
 * which offsets, breakpoints and positions are derived, so these calls must keep their order.
 */
#include "fit/fit_table.h"

#include "fit/routines.h"

FitTable::FitTable(const DataTable &data, std::span<const int> directions,
                   std::optional<int> heldOut)
    : n_(data.rows - (heldOut ? 1 : 0)), W_(2 * data.m), counts_(K()),
      positions_(std::size_t(n_) * K()) {
  cells_.reserve(std::size_t(n_) * W_);
  for (int d = 0, id = 0; d < data.rows; ++d) {
    if (d == heldOut)
      continue;
    const float *row = data.cells.data() + std::size_t(d) * W_;
    cells_.push_back(static_cast<float>(++id));
    cells_.insert(cells_.end(), row + 1, row + W_);
  }

  uniqFuncVals(cells_.data(), counts_.data(), directions.data(), n_, W_);
  // bases_ starts with 0, so counts 3 and 2 give 0, 3, 5.
  for (int count : counts_)
    bases_.push_back(bases_.back() + count);
  breakpoints_.resize(T());
  getUniqValues(cells_.data(), counts_.data(), breakpoints_.data(), W_, n_);
  indicatorPositions(positions_.data(), cells_.data(), counts_.data(), W_, n_);
}
