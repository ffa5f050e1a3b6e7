#include "fit/solve/solve.h"

#include <algorithm>
#include <cmath>

#include "fit/solve/claim.h"
#include "fit/solve/lad.h"
#include "fit/solve/omission.h"
#include "fit/solve/response.h"

namespace {

// With no function to fit, the residuals are the y, and the largest are
// excused.
Claim withoutVariables(const FitInput &in, const Response &response) {
  Claim claim{{}, largestFirst(response.y), {}};
  for (int place = 0; place < in.table.n(); ++place) {
    const Wide y = response.y[claim.excused[place]];
    claim.bound += abs(place < in.p ? beyondShift(y) : y);
  }
  claim.excused.resize(in.p);
  return claim;
}

Claim withAllRows(const FitInput &in, const Response &response) {
  LadSolver::Result result = LadSolver(in, response).solve();
  return {std::move(result.best), {}, result.bound};
}

// Where the optimum leaves the functions free, they may stray far: after an
// excused row, after a wild y, or in cancelling each other. A slight penalty on
// their rise picks the tamest optimum, if it is slight enough to cost nothing.
void preferLeastRise(const FitInput &in, const Response &response,
                     Claim &claim) {
  LadSolver solver(in, response);
  solver.excuse(claim.excused);
  for (double penalty : {1e-6, 1e-12}) {
    solver.penaliseRise(penalty);
    Candidate tame = solver.solve().best;
    if (tame.objective - claim.fit.objective <=
        response.negligible(claim.fit.objective)) {
      claim.fit = std::move(tame);
      return;
    }
  }
}

Claim findOptimum(const FitInput &in, const Response &response) {
  if (in.table.K() == 0)
    return withoutVariables(in, response);
  Claim claim =
      in.p == 0 ? withAllRows(in, response) : chooseOmission(in, response);
  if (in.p != 0 || claim.fit.rise > 1e3 * response.spread)
    preferLeastRise(in, response, claim);
  return claim;
}

// Whether a single row has pulled f's first value far below all the others.
bool firstIsWild(const FitTable &table, const Response &response, int v,
                 std::span<const Wide> f) {
  int rows = 0;
  for (int r = 0; r < table.n(); ++r)
    rows += table.positions(r)[v] == table.base(v);
  return rows == 1 && table.n() > 2 &&
         f[1] - f[0] > (f.back() - f[1] + response.spread) * 1e5;
}

// Moves the levels to where FitSolution promises them, and undoes the centring.
void setLevels(const FitTable &table, const Response &response,
               std::vector<Wide> &values) {
  Wide level = response.centre;
  for (int v = table.K() - 1; v >= 0; --v) {
    const auto f = std::span(values).subspan(table.base(v), table.counts()[v]);
    const Wide shift =
        v == 0 ? level : -f[firstIsWild(table, response, v, f) ? 1 : 0];
    for (Wide &value : f)
      value += shift;
    level -= shift;
  }
}

FitSolution modelSolution(const FitInput &in, const Response &response,
                          Claim claim, Wide objective) {
  // The noise left by the solve is shown as the 0 that it stands for.
  const auto cleaned = [noise = response.negligible(0.0)](Wide value) {
    return abs(value) > noise ? value.rounded() : 0.0;
  };
  const FitLayout at(in);
  FitSolution solution{cleaned(objective), std::vector<double>(at.size())};

  std::vector<Wide> errors = response.residuals(in.table, claim.fit.values);
  for (int r : claim.excused) {
    const Wide paid = beyondShift(errors[r]);
    solution.values[at.shift(r)] = (paid - errors[r]).rounded();
    errors[r] = paid;
    solution.values[at.selector(r)] = 1.0;
  }
  for (int r = 0; r < in.table.n(); ++r)
    solution.values[errors[r] > 0.0 ? at.errorAbove(r) : at.errorBelow(r)] =
        cleaned(abs(errors[r]));
  setLevels(in.table, response, claim.fit.values);
  std::ranges::transform(claim.fit.values, solution.values.begin(), cleaned);
  return solution;
}

} // namespace

std::optional<FitSolution> solveFit(const FitInput &in) {
  if (in.p > in.table.n())
    return std::nullopt;
  const Response response(in.table);
  Claim claim = findOptimum(in, response);
  const std::optional<Wide> objective = checkedObjective(in, response, claim);
  if (!objective)
    return std::nullopt;
  return modelSolution(in, response, std::move(claim), *objective);
}
