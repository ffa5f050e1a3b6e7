// The text of the result file "testA.txt": the all-points report and the
// leave-one-out bookkeeping and table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fit/beta.h"
#include "fit/datafile.h"
#include "fit/fit_input.h"
#include "fit/settings.h"
#include "kit/model.h"

// What a solved fit hands to the result file.
struct SolvedFit {
  const FitInput &in;
  const kit::Model &model;
  const std::vector<double> &values; // one per model variable
  double objective;
};

// Results carried across the fits of one-point-at-a-time mode.
struct LeaveOneOut {
  struct Point {
    std::vector<float> cells; // id, y, x..., prediction, residual
    float objective;
    std::vector<std::string> omitted; // names of the selectors at 1
  };
  // Until its fit is solved, a point shows its id, y and x values, and
  // not-a-number for the rest.
  explicit LeaveOneOut(const DataTable &data);
  std::vector<Point> points;
};

void writeAllPointsReport(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit);

// The iteration of fit i in one-point-at-a-time mode: records its objective
// and omitted points, predicts the held-out row, writes the beta line, and at
// the last fit the table.
void writeLeaveOneOutStep(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit, int i,
                          LeaveOneOut &loo);
