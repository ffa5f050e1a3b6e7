#include "fit/solve/outline.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using kit::Status;
using Kind = Shape::Kind;

constexpr int kFirstPieces = 8;

// The multiplier's range for a constraint "form = 0" and "form >= 0".
constexpr Bounds kEquation{-kit::infinity, kit::infinity};
constexpr Bounds kInequality{0.0, kit::infinity};

// Adds a constraint's column, scaled to a largest entry of about 1.
int addConstraint(PreciseLp &lp, const Form &form, Bounds bounds,
                  Status status) {
  double largest = 0.0;
  for (const auto &entry : form.entries())
    largest = std::max(largest, std::fabs(entry.value.rounded()));
  Form scaled;
  for (const auto &entry : form.entries())
    scaled.add(entry.row, entry.value * (1.0 / largest));
  return lp.addColumn(0.0, bounds, status, scaled.entries());
}

// The row of a value that is one unknown; -1 for the pinned one.
int soleRow(const Form &form) {
  return form.entries().empty() ? -1 : form.entries().front().row;
}

struct Run {
  int first = 0, last = -1;
  double gain = 0.0;
};

// Among gaps first..last, the run of bends in one direction that gains most.
Run bestRun(std::span<const double> bending, int first, int last,
            double direction) {
  Run best, run;
  for (int j = first; j <= last; ++j) {
    const double gain = direction * bending[j];
    if (gain <= 0.0)
      continue;
    run = run.last == j - 1 ? Run{run.first, j, run.gain + gain}
                            : Run{j, j, gain};
    if (run.gain > best.gain)
      best = run;
  }
  return best;
}

} // namespace

Outline::Outline(Shape shape, bool pinned)
    : shape_(std::move(shape)), pinned_(pinned) {
  for (long k = 1; k < kFirstPieces && shape_.numGaps() > 0; ++k)
    addKnot(static_cast<int>(k * shape_.numGaps() / kFirstPieces));
}

// ---- Choosing the knots -----------------------------------------------------

bool Outline::addKnot(int gap) {
  const Shape::Gap &at = shape_.gaps[gap];
  if (at.kind == Kind::Closed || knots_.contains(gap))
    return false;
  Knot knot;
  if (at.kind == Kind::Sloped) {
    const Shape::Chain &chain = shape_.chains[at.chain];
    knots_.try_emplace(chain.first);
    knots_.try_emplace(chain.last);
    // Both halves of a span that is bent to one limit stay at that limit.
    const Knot &next = knots_.lower_bound(gap)->second;
    if (next.up.status != next.down.status) {
      knot.up = next.up;
      knot.down = next.down;
      knot.slope.status = Status::AtLower;
    }
  }
  knots_.try_emplace(gap, knot);
  return true;
}

// Whether a knot at this gap ends a span, the gaps since its chain's previous
// knot.
bool Outline::endsSpan(int gap) const {
  const int chain = shape_.gaps[gap].chain;
  return chain >= 0 && gap > shape_.chains[chain].first;
}

bool Outline::openBestOfEachFlat(const Pricing &pricing, double noise) {
  std::vector<int> cuts;
  const auto begin = pricing.opening.begin();
  const auto offer = [&](int first, int end) {
    const auto best = std::max_element(begin + first, begin + end);
    if (first<end && * best> noise)
      cuts.push_back(static_cast<int>(best - begin));
  };
  int first = 0;
  for (const auto &[gap, knot] : knots_)
    offer(std::exchange(first, gap + 1), gap);
  offer(first, shape_.numGaps());
  for (int gap : cuts)
    addKnot(gap);
  return !cuts.empty();
}

// Cuts the best upward and the best downward run of bends out of each span. A
// bend beside a run that gains nothing may have to stop short of its limit, as
// where the slope reaches 0, so it gets a span of its own.
bool Outline::splitSpans(const Pricing &pricing, double noise) {
  std::vector<int> cuts;
  int previous = 0;
  for (const auto &[gap, knot] : knots_) {
    const int first = std::exchange(previous, gap) + 1;
    if (!endsSpan(gap))
      continue;
    const Shape::Chain &chain = shape_.chains[shape_.gaps[gap].chain];
    for (double direction : {1.0, -1.0}) {
      const Run run = bestRun(pricing.bending, first, gap, direction);
      if (run.gain <= noise)
        continue;
      cuts.insert(cuts.end(), {run.first - 1, run.last});
      if (run.first - 1 > chain.first && pricing.bending[run.first - 1] == 0.0)
        cuts.push_back(run.first - 2);
      if (run.last < chain.last && pricing.bending[run.last + 1] == 0.0)
        cuts.push_back(run.last + 1);
    }
  }
  bool added = false;
  for (int gap : cuts)
    added |= addKnot(gap);
  return added;
}

bool Outline::split(const Pricing &pricing, double noise) {
  const bool cut = splitSpans(pricing, noise);
  return openBestOfEachFlat(pricing, noise) || cut;
}

bool Outline::bisect() {
  std::vector<int> cuts;
  int previous = 0;
  for (const auto &[gap, knot] : knots_)
    if (const int from = std::exchange(previous, gap);
        endsSpan(gap) && gap > from + 1)
      cuts.push_back(from + (gap - from) / 2);
  for (int gap : cuts)
    addKnot(gap);
  return !cuts.empty();
}

// ---- The dual program -------------------------------------------------------

// A slope's unknown is the rise over the length for which that slope lasts, so
// that it is never much larger than the total rise: the spans beside the knot,
// or the distance in which a steep slope can bend back to 0.
double Outline::steepness(Knots::const_iterator knot) const {
  const int gap = knot->first;
  const Shape::Chain &chain = shape_.chains[shape_.gaps[gap].chain];
  const int first = gap > chain.first ? std::prev(knot)->first + 1 : gap;
  const int last = gap < chain.last ? std::next(knot)->first - 1 : gap;
  double spans = 0.0;
  for (int j = first; j <= last; ++j)
    spans += shape_.gaps[j].length;
  const double length = chain.length.rounded();
  return std::min(1.0 / spans,
                  1.0 / length + std::sqrt(chain.bend.rounded() / length));
}

// A free gap, or the first of a chain.
void Outline::addStep(PreciseLp &lp, int gap, Knot &knot) {
  const Shape::Gap &at = shape_.gaps[gap];
  Form link;
  link.add(knot.value.index, 1.0).add(soleRow(values_[gap]), -1.0);
  if (at.kind == Kind::Free) {
    rates_[gap] = link;
    knot.link.index = addConstraint(lp, link, kInequality, knot.link.status);
  } else {
    rates_[gap].add(knot.slope.index, knot.steepness);
    link.add(knot.slope.index, Wide(-knot.steepness) * at.length);
    knot.link.index = addConstraint(lp, link, kEquation, knot.link.status);
  }
}

// The gaps fromGap + 1 .. toGap of a chain.
void Outline::addSpan(PreciseLp &lp, int fromGap, const Knot &from, int toGap,
                      Knot &to) {
  Wide bend;
  for (int j = fromGap + 1; j <= toGap; ++j)
    bend += shape_.gaps[j].bend;

  Wide bentSoFar, fromRise, toRise;
  for (int j = fromGap + 1; j <= toGap; ++j) {
    bentSoFar += shape_.gaps[j].bend;
    const Wide share = bentSoFar < bend ? bentSoFar / bend : 1.0;
    const Wide fromRate = (1.0 - share) * from.steepness;
    const Wide toRate = share * to.steepness;
    fromRise += fromRate * shape_.gaps[j].length;
    toRise += toRate * shape_.gaps[j].length;
    rates_[j].add(from.slope.index, fromRate).add(to.slope.index, toRate);
    values_[j + 1] = Form()
                         .add(from.value.index, 1.0)
                         .add(from.slope.index, fromRise)
                         .add(to.slope.index, toRise);
  }
  Form link = values_[toGap + 1];
  link.add(to.value.index, -1.0);
  to.link.index = addConstraint(lp, link, kEquation, to.link.status);

  for (auto [limit, sign] : {std::pair(&to.up, 1.0), {&to.down, -1.0}}) {
    Form room;
    room.add(rise_.index, bend)
        .add(to.slope.index, -sign * to.steepness)
        .add(from.slope.index, sign * from.steepness);
    limit->index = addConstraint(lp, room, kInequality, limit->status);
  }
}

void Outline::addTo(PreciseLp &lp, const Curve &start) {
  const std::vector<Wide> f = shape_.values(start);
  if (!pinned_)
    level_.index = lp.addRow(f.front(), level_.status);
  if (!shape_.chains.empty())
    rise_.index = lp.addRow(f.back() - f.front(), rise_.status);
  rates_.assign(shape_.gaps.size(), {});
  values_.assign(1, Form().add(level_.index, 1.0));

  for (auto it = knots_.begin(); it != knots_.end(); ++it) {
    auto &[gap, knot] = *it;
    values_.resize(gap + 2, Form(values_.back())); // flat since the last knot
    knot.value.index = lp.addRow(f[gap + 1], knot.value.status);
    if (shape_.gaps[gap].kind == Kind::Sloped) {
      knot.steepness = steepness(it);
      knot.slope.index =
          lp.addRow(start.rates[gap] / knot.steepness, knot.slope.status);
      knot.sign.index = addConstraint(lp, Form().add(knot.slope.index, 1.0),
                                      kInequality, knot.sign.status);
    }
    if (endsSpan(gap))
      addSpan(lp, std::prev(it)->first, std::prev(it)->second, gap, knot);
    else
      addStep(lp, gap, knot);
    values_.back() = Form().add(knot.value.index, 1.0);
  }
  values_.resize(f.size(), Form(values_.back()));

  if (!shape_.chains.empty())
    riseLink_.index = addConstraint(lp, rise().add(rise_.index, -1.0),
                                    kEquation, riseLink_.status);
}

Form Outline::rise() const {
  Form form;
  if (!knots_.empty())
    form.add(soleRow(values_.back()), 1.0).add(level_.index, -1.0);
  return form;
}

Curve Outline::curve(const WideSolution &solution) const {
  Curve curve{dot(values_.front().entries(), solution.prices), {}};
  curve.rates.reserve(rates_.size());
  for (const Form &rate : rates_)
    curve.rates.push_back(dot(rate.entries(), solution.prices));
  shape_.makeAllowed(curve);
  return curve;
}

Wide Outline::riseWorth(const WideSolution &solution) const {
  return shape_.chains.empty() ? Wide() : solution.values[riseLink_.index];
}

void Outline::keepBasis(const kit::Basis &basis) {
  const auto keep = [](const std::vector<Status> &statuses,
                       std::initializer_list<Slot *> slots) {
    for (Slot *slot : slots)
      if (slot->index >= 0)
        slot->status = statuses[slot->index];
  };
  const auto &[columns, rows] = basis;
  keep(rows, {&level_, &rise_});
  keep(columns, {&riseLink_});
  for (auto &[gap, knot] : knots_) {
    keep(rows, {&knot.value, &knot.slope});
    keep(columns, {&knot.link, &knot.up, &knot.down, &knot.sign});
  }
}
