// The part of leave-one-out prediction that both predictors share: the walk
// over the variables, the running-sum lines and the two stores.
#pragma once

#include <optional>

// The value of one variable's fitted function at x, its breakpoints and fitted
// values starting at b, c of them; empty when no segment matches.
using SegmentRule = std::optional<double> (*)(const float *breakpoints,
                                              const float *fitted, int b, int c,
                                              double x);

// Adds up every variable's contribution, printing the running sum after each
// on standard output, and writes the prediction and the residual into cells
// m + 1 and m + 2 of the held-out row. A variable that no segment matches
// contributes its only fitted value when it has a single breakpoint (its
// function is flat), and not-a-number otherwise (x is not a number).
void predictHeldOut(const float *breakpoints, const float *fitted,
                    float *heldOut, const int *counts, int W, SegmentRule rule);
