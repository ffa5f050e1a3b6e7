// The rows of one fit, ranked, with their breakpoints.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fit/datafile.h"

// Rows r and variables v count from 0.
class FitTable {
public:
  // Copies the data rows in file order, without row heldOut, and ranks them.
  FitTable(const DataTable &data, std::span<const int> directions,
           std::optional<int> heldOut = std::nullopt);

  int n() const { return n_; }            // rows
  int W() const { return W_; }            // cells per row
  int K() const { return W_ / 2 - 1; }    // variables
  int T() const { return bases_.back(); } // breakpoints in all
  float y(int r) const { return cells_[std::size_t(r) * W_ + 1]; }

  // The point table (fit/routines.h), its rows renumbered 1..n.
  std::span<const float> cells() const { return cells_; }
  // Each variable's number of breakpoints.
  std::span<const int> counts() const { return counts_; }
  // Every variable's breakpoints in rank order, one variable after another.
  std::span<const float> breakpoints() const { return breakpoints_; }
  // The index of variable v's first breakpoint among them.
  int base(int v) const { return bases_[v]; }
  // For each variable, the index of row r's breakpoint.
  std::span<const int> positions(int r) const {
    return std::span(positions_).subspan(std::size_t(r) * K(), K());
  }

private:
  int n_, W_;
  std::vector<float> cells_, breakpoints_;
  std::vector<int> counts_, bases_{0}, positions_;
};
