/*
 * Formats solved fits as text. The all-points report is written in one go, while leave-one-out
 * steps store objective, omitted points and prediction in a shared LeaveOneOut and print the table
 * at the last index. Stream formatting persists from one writer to the next, so the order of calls
 * decides how later numbers look.
 */
#include "fit/report.h"

#include <iomanip>
#include <limits>

#include "fit/predictor.h"

namespace {

// The selector variables whose value marks their row as omitted.
std::vector<int> omittingSelectors(const SolvedFit &fit) {
  std::vector<int> found;
  // Without omitted points the model has no selector variables to read.
  if (fit.in.p == 0)
    return found;
  const FitLayout at(fit.in);
  // A solver may return a selector slightly off 0 or 1, so a value within about 0.1 of 1 counts as
  // set: 0.99999 does, 1e-9 does not.
  for (int r = 0; r < fit.in.table.n(); ++r)
    if (const double z = fit.values[at.selector(r)]; z >= 0.9 && z <= 1.1)
      found.push_back(at.selector(r));
  return found;
}

// The function values in single precision, indexed like the breakpoints.
std::vector<float> fittedValues(const SolvedFit &fit) {
  // The first T() model variables are the function values.
  return {fit.values.begin(), fit.values.begin() + fit.in.table.T()};
}

// The breakpoint lines "x-" name ", " breakpoint ", " fitted value. With
// omitted points the fitted value of the first line switches the stream to one
// fixed decimal, which every later number keeps.
void writeBreakpointLines(std::ostream &out, const SolvedFit &fit,
                          const std::vector<float> &fitted) {
  for (int k = 0; k < fit.in.table.T(); ++k) {
    out << "x-" << fit.model.variable(k).name << ", "
        << fit.in.table.breakpoints()[k] << ", ";
    if (fit.in.p != 0)
      out << std::setprecision(1) << std::fixed;
    out << fitted[k] << '\n';
  }
}

// One line per row of the fit: each variable's fitted value at the row's
// breakpoint, y, their single-precision sum and the residual.
void writeContributionTable(std::ostream &out, const FitTable &table,
                            const std::vector<float> &fitted, int width) {
  out << std::fixed << std::setprecision(4);
  for (int r = 0; r < table.n(); ++r) {
    float sum = 0.0f;
    for (int position : table.positions(r)) {
      sum += fitted[position];
      out << std::setw(width) << fitted[position];
    }
    out << std::setw(width) << table.y(r) << std::setw(width) << sum
        << std::setw(width) << table.y(r) - sum << '\n';
  }
}

void writeLeaveOneOutTable(std::ostream &out, const ProgramSettings &settings,
                           const LeaveOneOut &loo, std::size_t p) {
  const int width = settings.leaveOneOutWidth;
  for (const LeaveOneOut::Point &point : loo.points) {
    // Set again for each point, since the objective's precision may have replaced it. Without
    // fixed notation it counts significant digits: 12.3456 prints as 12.35 at 4 and as 12.346 at
    // 5.
    out << std::setprecision(p != 0 ? 4 : 5);
    for (float cell : point.cells)
      out << std::setw(width) << cell << ",";
    if (settings.leaveOneOutObjectivePrecision > 0)
      out << std::setprecision(settings.leaveOneOutObjectivePrecision);
    out << std::setw(width) << point.objective;
    if (p != 0)
      out << ",";
    // Pads to p fields, so a point with no recorded selectors still fills its columns.
    for (std::size_t k = 0; k < p; ++k)
      out << std::setw(6) << (k < point.omitted.size() ? point.omitted[k] : "")
          << ",";
    out << '\n';
  }
  out << '\n';
}

} // namespace

LeaveOneOut::LeaveOneOut(const DataTable &data) : points(data.rows) {
  const float unknown = std::numeric_limits<float>::quiet_NaN();
  const float *row = data.cells.data();
  for (Point &point : points) {
    // Takes id, y and the m - 1 x values, then adds two cells for prediction and residual: with m
    // = 3, 4 cells are copied and 6 kept. The step of 2 * m also passes over the rank columns.
    point.cells.assign(row, row + data.m + 1);
    point.cells.resize(data.m + 3, unknown);
    point.objective = unknown;
    row += 2 * data.m;
  }
}

void writeAllPointsReport(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit) {
  const std::vector<float> fitted = fittedValues(fit);
  out << "Objective value: " << fit.objective << '\n';
  if (beta.positive())
    out << "Beta: " << beta << '\n';
  // Leaves the stream at four fixed decimals, which the selector and breakpoint lines after it
  // start from; the objective above is written before that switch.
  writeContributionTable(out, fit.in.table, fitted,
                         fit.in.p == 0 ? settings.plainTableWidth
                                       : settings.omittedTableWidth);
  for (int z : omittingSelectors(fit))
    out << fit.model.variable(z).name << " = " << fit.values[z] << '\n';
  writeBreakpointLines(out, fit, fitted);
}

void writeLeaveOneOutStep(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit, int i,
                          LeaveOneOut &loo) {
  const FitTable &table = fit.in.table;
  const std::vector<float> fitted = fittedValues(fit);
  LeaveOneOut::Point &point = loo.points[i];
  point.objective = static_cast<float>(fit.objective);
  for (int z : omittingSelectors(fit))
    point.omitted.push_back(fit.model.variable(z).name);
  // Point i is the row this fit left out, so its x values had no part in shaping the functions.
  // The call overwrites the two not-a-number cells at the end.
  getPredictedValues(table.breakpoints().data(), fitted.data(),
                     point.cells.data(), table.counts().data(), table.W());
  if (beta.positive())
    out << (fit.in.p != 0 ? "Beta, " : "Beta: ") << beta << '\n';
  if (&point == &loo.points.back())
    writeLeaveOneOutTable(out, settings, loo, fit.in.p);
  if (settings.breakpointLinesInLeaveOneOut)
    writeBreakpointLines(out, fit, fitted);
}
