// A few-piece restriction of one variable's function, and its part of the dual
// program. Only the gaps chosen as knots carry unknowns: a free gap or a whole
// chain without a knot is flat, and between two knots of a chain the slope
// uses the same share of every bend allowed. Each unknown is the price of a
// row of the dual program; each constraint on the unknowns is a column.
#pragma once

#include <array>
#include <map>
#include <span>
#include <vector>

#include "fit/solve/precise_lp.h"
#include "fit/solve/pricing.h"
#include "fit/solve/shape.h"

// A linear combination of a few unknowns.
class Form {
public:
  // Row -1 stands for an unknown that is pinned at 0.
  Form &add(int row, Wide coefficient) {
    if (row >= 0)
      entries_.at(size_++) = {row, coefficient};
    return *this;
  }
  std::span<const Entry> entries() const { return {entries_.data(), size_}; }

private:
  std::array<Entry, 4> entries_;
  std::size_t size_ = 0;
};

class Outline {
public:
  // A pinned function is 0 at its first breakpoint.
  Outline(Shape shape, bool pinned);
  const Shape &shape() const { return shape_; }

  // Adds the rows and columns, to be solved from `start` and the kept basis.
  void addTo(PreciseLp &lp, const Curve &start);
  // The function's value at a breakpoint, and its total rise, in the rows last
  // added.
  const Form &valueAt(int breakpoint) const { return values_[breakpoint]; }
  Form rise() const;

  // What the solved program says.
  Curve curve(const WideSolution &solution) const;
  Wide riseWorth(const WideSolution &solution) const;
  void keepBasis(const kit::Basis &basis);

  // Adds knots where the pricing shows more gain than `noise`; false if none.
  bool split(const Pricing &pricing, double noise);
  // Adds a knot midway between neighbouring knots of a chain; false if none.
  bool bisect();

private:
  // A row or a column, and its place in the basis. The defaults extend a basis
  // without moving its solution.
  struct Slot {
    kit::Status status = kit::Status::AtLower;
    int index = -1;
  };
  struct Knot {
    Slot value, slope{kit::Status::Basic};         // rows
    Slot link{kit::Status::Basic}, up, down, sign; // columns
    double steepness = 1.0; // the slope that its unknown's 1 stands for
  };
  using Knots = std::map<int, Knot>; // by gap

  bool addKnot(int gap);
  bool openBestOfEachFlat(const Pricing &pricing, double noise);
  bool splitSpans(const Pricing &pricing, double noise);
  bool endsSpan(int gap) const;
  double steepness(Knots::const_iterator knot) const;
  void addStep(PreciseLp &lp, int gap, Knot &knot);
  void addSpan(PreciseLp &lp, int fromGap, const Knot &from, int toGap,
               Knot &to);

  Shape shape_;
  bool pinned_;
  Knots knots_;
  Slot level_{kit::Status::Basic}, rise_; // rows
  Slot riseLink_{kit::Status::Basic};     // column
  std::vector<Form> values_, rates_;      // per breakpoint, per gap
};
