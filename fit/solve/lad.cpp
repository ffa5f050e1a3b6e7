#include "fit/solve/lad.h"

#include <algorithm>
#include <cmath>

namespace {

using kit::Status;

// A dual solution that leaves a gain g per unit of rise bounds the optimum only
// up to g times the optimal functions' rise. That is unknown, and is taken as
// at most this many spreads beyond y's range and the rise at hand.
constexpr double kRiseAllowance = 1e12;
// To loosen its curvature bounds a function may rise even further, where
// another cancels it or a row is excused. So with beta, a dual solution counts
// only with next to no gain.
constexpr double kMostGain = 1e-9, kMostGainIfCurved = 1e-19;
// Less gain than this is rounding in Wide numbers.
constexpr double kLeastGain = 1e-23;
constexpr int kMostRefinements = 3;

} // namespace

LadSolver::LadSolver(const FitInput &in, const Response &response)
    : table_(in.table), response_(response), curved_(in.beta > 0.0f),
      excused_(table_.n()), unit_(response.spread) {
  for (const Wide &y : response.y)
    dataStatuses_.push_back(y > 0.0 ? Status::AtUpper : Status::AtLower);
  for (int v = 0; v < table_.K(); ++v) {
    outlines_.emplace_back(Shape(in, v), v > 0);
    curves_.push_back({0.0, std::vector<Wide>(table_.counts()[v] - 1)});
  }
  buildLp();
}

void LadSolver::excuse(std::span<const int> rows) {
  std::ranges::fill(excused_, false);
  for (int row : rows)
    excused_[row] = true;
}

void LadSolver::buildLp() {
  lp_.clear();
  penaltyColumns_.clear();
  for (int v = 0; v < table_.K(); ++v) {
    outlines_[v].addTo(lp_, curves_[v]);
    penaltyColumns_.push_back(
        lp_.addColumn(0.0, {}, Status::AtLower, outlines_[v].rise().entries()));
  }
  firstDataColumn_ = static_cast<int>(lp_.solution().values.size());

  constexpr double kShifts[] = {0.0, -kShiftBound, kShiftBound};
  std::vector<Entry> fitted;
  auto status = dataStatuses_.begin();
  for (int part = 0; part < numParts(); ++part)
    for (int r = 0; r < table_.n(); ++r) {
      fitted.clear();
      for (int v = 0; v < table_.K(); ++v) {
        const int breakpoint = table_.positions(r)[v] - table_.base(v);
        for (const Entry &entry : outlines_[v].valueAt(breakpoint).entries())
          fitted.push_back(entry);
      }
      lp_.addColumn(response_.y[r] + kShifts[part], {}, *status++, fitted);
    }
}

void LadSolver::keepBasis() {
  const kit::Basis &basis = lp_.solution().basis;
  for (Outline &outline : outlines_)
    outline.keepBasis(basis);
  dataStatuses_.assign(basis.columns.begin() + firstDataColumn_,
                       basis.columns.end());
}

// Only bounds tell one solve from the next, so its basis stays a good start.
void LadSolver::solveLp() {
  for (int c : penaltyColumns_)
    lp_.setBounds(c, {-risePenalty_, -risePenalty_});
  for (int r = 0; r < table_.n(); ++r) {
    const double tail = excused_[r] ? 1.0 : 0.0;
    lp_.setBounds(column(r, Whole), {tail - 1.0, 1.0 - tail});
    if (tails_) {
      lp_.setBounds(column(r, Above), {0.0, tail});
      lp_.setBounds(column(r, Below), {-tail, 0.0});
    }
  }
  lp_.solve(unit_);
}

Candidate LadSolver::readCandidate() {
  Candidate c;
  for (int v = 0; v < table_.K(); ++v) {
    curves_[v] = outlines_[v].curve(lp_.solution());
    const std::vector<Wide> f = outlines_[v].shape().values(curves_[v]);
    c.values.insert(c.values.end(), f.begin(), f.end());
    c.rise += f.back() - f.front();
  }
  c.residuals = response_.residuals(table_, c.values);
  for (int r = 0; r < table_.n(); ++r)
    c.objective +=
        abs(excused_[r] ? beyondShift(c.residuals[r]) : c.residuals[r]);
  unit_ = std::clamp(c.objective.rounded() / table_.n(),
                     1e-6 * response_.spread, response_.spread);
  return c;
}

Wide LadSolver::multiplier(int row) const {
  if (excused_[row] && !tails_)
    return 0.0;
  Wide u;
  for (int part = 0; part < numParts(); ++part)
    u += lp_.solution().values[column(row, part)];
  return std::clamp<Wide>(u, -1.0, 1.0);
}

// Weak duality: for any multipliers u in [-1, 1], a row costs at least
// u (y - f), less kShiftBound |u| if it is excused; and the pricing bounds the
// sum of u f.
LadSolver::Dual LadSolver::readDual(const Candidate &latest) const {
  Dual dual;
  std::vector<Wide> pulls(table_.T());
  Wide levelPull;
  for (int r = 0; r < table_.n(); ++r) {
    const Wide u = multiplier(r);
    dual.bound += u * response_.y[r];
    if (excused_[r])
      dual.bound -= abs(u) * kShiftBound;
    levelPull += u;
    for (int position : table_.positions(r))
      pulls[position] += u;
  }

  double gain = abs(levelPull).rounded();
  for (int v = 0; v < table_.K(); ++v) {
    const auto own =
        std::span(pulls).subspan(table_.base(v), table_.counts()[v]);
    own.back() -= risePenalty_;
    dual.pricings.push_back(price(outlines_[v].shape(), own,
                                  outlines_[v].riseWorth(lp_.solution())));
    gain += dual.pricings[v].gain;
  }
  if (gain < 0.1 * risePenalty_)
    return dual; // it holds for a penalty a tenth larger, which is as good
  const Wide rise =
      latest.rise + 2.0 * response_.range + kRiseAllowance * response_.spread;
  // A program is refined again only when its gain named no knot: it is
  // rounding.
  const bool counts = gain <= (curved_ ? kMostGainIfCurved : kMostGain) ||
                      lp_.refinements() > 1;
  dual.bound = counts ? dual.bound - rise * gain : 0.0;
  return dual;
}

bool LadSolver::addTails(const Candidate &latest) {
  for (int r = 0; r < table_.n() && !tails_; ++r)
    if (excused_[r] && abs(latest.residuals[r]) > kShiftBound) {
      dataStatuses_.insert(dataStatuses_.end(), table_.n(), Status::AtLower);
      dataStatuses_.insert(dataStatuses_.end(), table_.n(), Status::AtUpper);
      return tails_ = true;
    }
  return false;
}

// Where a gain outlasts refining and still names no new knot, bisecting leads
// towards the whole model.
bool LadSolver::growOutlines(const Dual &dual) {
  // A gain no larger than this may be the error in the program's solution.
  const double noise = 1e3 * lp_.valueError() + kLeastGain;
  bool grown = false;
  for (int v = 0; v < table_.K(); ++v) {
    const Pricing &pricing = dual.pricings[v];
    if (pricing.gain > noise)
      grown |=
          outlines_[v].split(pricing, std::max(noise, 1e-6 * pricing.gain)) ||
          (lp_.refinements() > 0 && outlines_[v].bisect());
  }
  return grown;
}

// Ends because every round adds knots or tails, or refines the same program,
// a few times at most.
LadSolver::Result LadSolver::solve(std::optional<Cutoff> cutoff) {
  const auto cost = [this](const Candidate &c) {
    return c.objective + c.rise * risePenalty_;
  };
  solveLp();
  Candidate latest = readCandidate();
  Result result{latest, 0.0};
  for (;;) {
    const Wide least = cost(result.best);
    if (cutoff && !cutoff->solveIfBelow && least < cutoff->value)
      return result;
    const Dual dual = readDual(latest);
    result.bound = std::max(result.bound, dual.bound);
    if (least - result.bound <= response_.negligible(least) ||
        (cutoff && result.bound >= cutoff->value))
      return result;

    keepBasis();
    if (addTails(latest) || growOutlines(dual)) {
      buildLp();
      solveLp();
    } else if (lp_.refinements() < kMostRefinements) {
      lp_.refine();
    } else {
      return result;
    }
    latest = readCandidate();
    if (cost(latest) < least)
      result.best = latest;
  }
}
