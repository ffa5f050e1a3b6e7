// A fit stated the way a user states it, for the tests of the model and solve.
#pragma once

#include <ostream>
#include <vector>

#include "fit/fit_input.h"

struct Problem {
  std::vector<std::vector<float>> rows; // y, x_1 .. x_K
  std::vector<int> directions;
  float beta = 0.0f;
  int p = 0;

  DataTable data() const;
  FitInput input() const { return {FitTable(data(), directions), beta, p}; }
};

// The answers to the dialogue, then the data file.
std::ostream &operator<<(std::ostream &out, const Problem &problem);

// A random table of 1 to mostRows rows, of the kinds that trouble a solver: x
// skewed, tied, close or like timestamps; y in any unit, with an offset, with
// little noise or with one wild value; beta 0 or from 0.01 to 1e6. The same
// with every standard library.
Problem awkwardProblem(unsigned seed, int mostRows);
