// The leave-one-out predictor. Each program links exactly one definition:
// Morlavent's (fit/chord_predictor.cpp) extrapolates along the chord through
// the first and last breakpoints and prints a trace; Sulvedrin's
// (variant/end_segment_predictor.cpp) extends the end segment's own line. Both
// evaluate every variable's fitted function at the held-out row's x values,
// print the running sum after each variable, and write the prediction into cell
// m + 1 and y minus it into cell m + 2 (m = W / 2); see fit/running_sum.h.
#pragma once

void getPredictedValues(const float *breakpoints, const float *fitted,
                        float *heldOut, const int *counts, int W);
