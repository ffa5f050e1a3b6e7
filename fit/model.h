// The model of one fit: the monotone additive piecewise-linear
// least-absolute-deviation program, with omitted points (a mixed 0-1 program)
// when p != 0 and curvature constraints when beta > 0.
#pragma once

#include <utility>
#include <vector>

#include "kit/model.h"
#include "kit/solver.h"

struct FitInput {
  const float *table = nullptr; // the fit's point table, n x W
  int W = 0;
  int n = 0;
  const int *counts = nullptr;        // K breakpoint counts
  const float *breakpoints = nullptr; // T breakpoints
  int T = 0;
  const int *positions = nullptr; // n x K indicator columns (sparse form)
  float beta = 0.0f;              // curvature constraints when beta > 0
  int p = 0;                      // omitted points when p != 0
  int K() const { return W / 2 - 1; }
};

// Positions of the variable families in creation order.
struct FitLayout {
  int T, n;
  int error(int r, int k) const {
    return T + 2 * (r - 1) + k - 1;
  } // r, k from 1
  int shift(int r) const { return T + 2 * n + r - 1; }
  int selector(int r) const { return T + 3 * n + r - 1; }
};

kit::Model buildFitModel(const FitInput &in);

// Appends the curvature constraints of every variable with three or more
// breakpoints (nothing unless beta > 0); returns how many were appended.
int addCurvatureConstraints(kit::Model &model, float beta, const int *counts,
                            int K, const float *breakpoints, int T);

// Solves a model built by buildFitModel. Each function's level is free in the
// model (raising f_1 and lowering f_2 by one constant changes nothing), a flat
// direction in which the simplex drifts to huge values and loses accuracy; the
// solve therefore fixes the first function value of every variable but the
// first at 0. That keeps every optimal objective value, and the solution found
// is one of the model's own optimal solutions; the model and its file stay as
// built. A model without curvature constraints starts the simplex from the
// monotone least-squares fit (fit/warm_start.h); a model with omitted points
// starts Cbc from the plain fit with the p rows of largest absolute residual
// excused.
bool solveFit(kit::Solver &solver, const kit::Model &model, const FitInput &in);
