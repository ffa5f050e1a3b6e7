// The functions that the model allows for one variable, described by what may
// happen across each gap between neighbouring breakpoints.
#pragma once

#include <vector>

#include "fit/fit_input.h"
#include "fit/solve/wide.h"

// A function: its value at the first breakpoint, and a rate for each gap.
// Across a gap it rises by rate * length.
struct Curve {
  Wide level;
  std::vector<Wide> rates;
};

struct Shape {
  enum class Kind : char {
    Free,   // any rise; its length counts as 1
    Closed, // no rise; its length is 0
    Sloped  // part of a chain; its rate is a slope
  };
  struct Gap {
    Kind kind = Kind::Free;
    double length = 1.0;
    // Within a chain, the slope differs from the previous gap's by at most
    // bend * (the function's total rise).
    Wide bend;
    int chain = -1;
  };
  // A longest run of sloped gaps, first..last.
  struct Chain {
    int first, last;
    Wide length, bend; // sums over its gaps
  };

  Shape(const FitInput &in, int v);
  int numGaps() const { return static_cast<int>(gaps.size()); }

  // The curve's value at every breakpoint.
  std::vector<Wide> values(const Curve &curve) const;
  // Turns a curve that is allowed within a solver's tolerance into one nearby
  // that is allowed exactly.
  void makeAllowed(Curve &curve) const;

  std::vector<Gap> gaps;
  std::vector<Chain> chains;
};
