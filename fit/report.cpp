#include "fit/report.h"

#include <cmath>
#include <iomanip>
#include <limits>

#include "fit/predictor.h"

namespace {

// A selector whose value lies in this window marks its row as omitted.
bool selected(double value) { return value >= 0.9 && value <= 1.1; }

// The breakpoint lines "x-" name ", " breakpoint ", " fitted value. With
// omitted points the fitted value of the first line switches the stream to one
// fixed decimal, which every later number keeps.
void writeBreakpointLines(std::ostream &out, const SolvedFit &fit) {
  for (int k = 0; k < fit.in.T; ++k) {
    out << "x-" << fit.model.variableName(k) << ", "
        << static_cast<double>(fit.in.breakpoints[k]) << ", ";
    if (fit.in.p != 0)
      out << std::setprecision(1) << std::fixed;
    out << static_cast<double>(fit.fitted[k]) << '\n';
  }
}

// One line per row of the fit: each variable's fitted value at the row's
// breakpoint, y, their single-precision sum and the residual.
void writeContributionTable(std::ostream &out, const SolvedFit &fit,
                            int width) {
  const int K = fit.in.K();
  out << std::fixed << std::setprecision(4);
  for (int r = 0; r < fit.in.n; ++r) {
    const int *pos = fit.in.positions + static_cast<std::size_t>(r) * K;
    float sum = 0.0f;
    for (int v = 0; v < K; ++v) {
      const float contribution = static_cast<float>(fit.values[pos[v]]);
      sum += contribution;
      out << std::setw(width) << static_cast<double>(contribution);
    }
    const float y = fit.in.table[static_cast<std::size_t>(r) * fit.in.W + 1];
    const float residual = y - sum;
    out << std::setw(width) << static_cast<double>(y) << std::setw(width)
        << static_cast<double>(sum) << std::setw(width)
        << static_cast<double>(residual) << '\n';
  }
}

void writeLeaveOneOutTable(std::ostream &out, const ProgramSettings &settings,
                           LeaveOneOut &loo) {
  const bool omitted = loo.p != 0;
  const int w = settings.leaveOneOutWidth;
  for (int i = 0; i < loo.R; ++i) {
    const float *row = loo.row(i);
    out << std::setprecision(omitted ? 4 : 5);
    for (int c = 0; c < loo.m + 3; ++c)
      out << std::setw(w) << static_cast<double>(row[c]) << ",";
    if (settings.leaveOneOutObjectivePrecision > 0)
      out << std::setprecision(settings.leaveOneOutObjectivePrecision);
    out << std::setw(w) << static_cast<double>(loo.objectives[i]);
    if (omitted) {
      out << ",";
      for (int k = 0; k < loo.p; ++k)
        out << std::setw(6)
            << loo.names[static_cast<std::size_t>(i) * loo.p + k] << ",";
    }
    out << '\n';
  }
  out << '\n';
}

} // namespace

std::ostream &operator<<(std::ostream &out, const Beta &beta) {
  if (beta.integer)
    return out << beta.whole;
  return out << static_cast<double>(beta.value);
}

LeaveOneOut::LeaveOneOut(const float *data, int R_, int m_, int p_)
    : R(R_), m(m_), p(p_), results(static_cast<std::size_t>(R_) * (m_ + 3)),
      objectives(R_, std::numeric_limits<float>::quiet_NaN()),
      names(static_cast<std::size_t>(R_) * (p_ > 0 ? p_ : 0)) {
  // A point whose fit fails keeps its id, y and x values and shows
  // not-a-number for the prediction, the residual and the objective.
  const int W = 2 * m;
  for (int i = 0; i < R; ++i) {
    float *dst = row(i);
    const float *src = data + static_cast<std::size_t>(i) * W;
    for (int c = 0; c <= m; ++c)
      dst[c] = src[c];
    dst[m + 1] = dst[m + 2] = std::numeric_limits<float>::quiet_NaN();
  }
}

void writeAllPointsReport(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit) {
  out << "Objective value: " << fit.objective << '\n';
  if (beta.positive())
    out << "Beta: " << beta << '\n';
  if (fit.in.p == 0) {
    writeContributionTable(out, fit, settings.plainTableWidth);
  } else {
    writeContributionTable(out, fit, settings.omittedTableWidth);
    const FitLayout at{fit.in.T, fit.in.n};
    for (int r = 1; r <= fit.in.n; ++r) {
      const double value = fit.values[at.selector(r)];
      if (selected(value))
        out << fit.model.variableName(at.selector(r)) << " = " << value << '\n';
    }
  }
  writeBreakpointLines(out, fit);
}

void writeLeaveOneOutStep(std::ostream &out, const ProgramSettings &settings,
                          const Beta &beta, const SolvedFit &fit, int i,
                          float *heldOut, LeaveOneOut &loo) {
  loo.objectives[i] = static_cast<float>(fit.objective);
  if (loo.p != 0) {
    const FitLayout at{fit.in.T, fit.in.n};
    std::string *slot = loo.names.data() + static_cast<std::size_t>(i) * loo.p;
    int filled = 0;
    for (int r = 1; r <= fit.in.n && filled < loo.p; ++r)
      if (selected(fit.values[at.selector(r)]))
        slot[filled++] = fit.model.variableName(at.selector(r));
  }
  getPredictedValues(fit.in.breakpoints, fit.fitted.data(), heldOut,
                     fit.in.counts, fit.in.W);
  if (beta.positive())
    out << (loo.p != 0 ? "Beta, " : "Beta: ") << beta << '\n';
  float *dst = loo.row(i);
  for (int c = 0; c < loo.m + 3; ++c)
    dst[c] = heldOut[c];
  if (i == loo.R - 1)
    writeLeaveOneOutTable(out, settings, loo);
  if (settings.breakpointLinesInLeaveOneOut)
    writeBreakpointLines(out, fit);
}
