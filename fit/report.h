// The result file "testA.txt": the all-points report and the leave-one-out
// bookkeeping and table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fit/driver.h"
#include "fit/model.h"
#include "kit/model.h"

// What a solved fit hands to the result file.
struct SolvedFit {
  const FitInput &in;
  const kit::Model &model;
  const std::vector<double> &values; // solver values, creation order
  const std::vector<float> &fitted;  // the same, in single precision
  double objective;
};

// Results carried across the fits of one-point-at-a-time mode.
struct LeaveOneOut {
  LeaveOneOut(const float *data, int R, int m, int p);
  int R, m, p;
  std::vector<float> results;     // R rows of m + 3: id, y, x..., pred, resid
  std::vector<float> objectives;  // R
  std::vector<std::string> names; // R x p omitted-point names
  float *row(int i) {
    return results.data() + static_cast<std::size_t>(i) * (m + 3);
  }
};

void writeAllPointsReport(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit);

// The iteration of fit i in one-point-at-a-time mode: records its objective
// and omitted points, predicts the held-out row, writes the beta line, and at
// the last fit the table.
void writeLeaveOneOutStep(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit, int i,
                          float *heldOut, LeaveOneOut &loo);
