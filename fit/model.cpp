/*
 * Turns a ranked table into a program that minimizes the sum of absolute errors. Variables are
 * added first, because the constraints refer to them by index. The rows then tie function values
 * to y, keep each function monotone, link shifts to selectors when p is not 0, and limit bending.
 */
#include "fit/model.h"

#include <vector>

#include "fit/curvature.h"
#include "fit/routines.h"

namespace {

using kit::Sense;
using kit::Term;
using kit::VarKind;

void addConstraint(kit::Model &model, std::span<const Term> terms, Sense sense,
                   double rhs) {
  model.addConstraint({catnum("c", model.numConstraints() + 1), sense, rhs},
                      terms);
}

void addVariables(kit::Model &model, const FitInput &in) {
  const int n = in.table.n();
  for (int v = 1; v <= in.table.K(); ++v)
    for (int j = 1; j <= in.table.counts()[v - 1]; ++j)
      model.addVariable({catnum(catnum("f", v), j), VarKind::Free});
  // Both errors cost 1 and cannot be negative, so at an optimum at most one of a pair is nonzero
  // and their sum is the row's absolute error.
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= 2; ++k)
      model.addVariable({catnum(catnum("e", r), k), VarKind::NonNegative, 1.0});
  if (in.p == 0)
    return;
  for (int r = 1; r <= n; ++r)
    model.addVariable({catnum("y", r), VarKind::Free});
  for (int r = 1; r <= n; ++r)
    model.addVariable({catnum("z", r), VarKind::Binary});
}

void addFitEquations(kit::Model &model, const FitInput &in) {
  const FitLayout at(in);
  std::vector<Term> terms;
  for (int r = 0; r < in.table.n(); ++r) {
    terms.clear();
    // Function values are the first variables, in breakpoint order, so a position serves directly
    // as a variable index.
    for (int position : in.table.positions(r))
      terms.push_back({position, 1.0});
    terms.push_back({at.errorAbove(r), 1.0});
    terms.push_back({at.errorBelow(r), -1.0});
    if (in.p != 0)
      terms.push_back({at.shift(r), -1.0});
    addConstraint(model, terms, Sense::Equal, in.table.y(r));
  }
}

void addMonotonicity(kit::Model &model, const FitTable &table) {
  for (int v = 0; v < table.K(); ++v)
    for (int i = table.base(v); i + 1 < table.base(v + 1); ++i) {
      const Term terms[] = {{i, 1.0}, {i + 1, -1.0}};
      addConstraint(model, terms, Sense::LessEqual, 0.0);
    }
}

void addOmittedPoints(kit::Model &model, const FitInput &in) {
  const FitLayout at(in);
  std::vector<Term> selectors;
  for (int r = 0; r < in.table.n(); ++r) {
    // The two sides give |shift| <= kShiftBound * selector: selector 0 forces the shift to 0,
    // selector 1 frees it up to the bound.
    for (double side : {-1.0, 1.0}) {
      const Term bound[] = {{at.selector(r), -kShiftBound},
                            {at.shift(r), side}};
      addConstraint(model, bound, Sense::LessEqual, 0.0);
    }
    selectors.push_back({at.selector(r), 1.0});
  }
  addConstraint(model, selectors, Sense::Equal, in.p);
}

void addCurvatureConstraints(kit::Model &model, const FitInput &in) {
  for (int v = 0; v < in.table.K(); ++v) {
    const int first = in.table.base(v), last = in.table.base(v + 1) - 1;
    int i = first;
    for (const auto [d1, d2, c] : curvatureBounds(in, v)) {
      ++i;
      // Together the two rows say |d1 (f[i+1] - f[i]) - d2 (f[i] - f[i-1])| <= c (f[last] -
      // f[first]). Variable i occurs twice, for a total of -(d1 + d2); with three breakpoints the
      // end terms repeat i + 1 and i - 1.
      const Term upper[] = {{i + 1, d1}, {i, -d1},   {i, -d2},
                            {i - 1, d2}, {last, -c}, {first, c}};
      const Term lower[] = {{i + 1, d1}, {i, -d1},  {i, -d2},
                            {i - 1, d2}, {last, c}, {first, -c}};
      addConstraint(model, upper, Sense::LessEqual, 0.0);
      addConstraint(model, lower, Sense::GreaterEqual, 0.0);
    }
  }
}

} // namespace

kit::Model buildFitModel(const FitInput &in) {
  kit::Model model;
  addVariables(model, in);
  addFitEquations(model, in);
  addMonotonicity(model, in.table);
  if (in.p != 0)
    addOmittedPoints(model, in);
  addCurvatureConstraints(model, in);
  return model;
}
