/*
 * Carries linear programs into one long-lived Clp object and solutions back out. load sets the
 * matrix and has to come before solve, which overwrites costs, bounds, right sides and starting
 * basis in Clp's own arrays, runs the dual simplex and reads values, prices and basis back. Costs
 * and prices change sign on the way, as the caller maximises and Clp minimises. Clp's exceptions
 * leave through guarded as Error.
 */
#include "kit/solver.h"

#include <cmath>
#include <new>
#include <string>

#include "ClpFactorization.hpp"
#include "ClpSimplex.hpp"
#include "CoinError.hpp"
#include "CoinFinite.hpp"

#include "kit/error.h"

namespace kit {

namespace {

// Clp aborts on larger costs, and takes larger bounds as infinite.
constexpr double kRange = 1e20;

// Works for calls with and without a result, since the return type is deduced. An Error thrown
// inside, as by inRange, passes through unchanged.
template <class Call> auto guarded(Call call) {
  try {
    return call();
  } catch (const CoinError &e) {
    throw Error("solver error in " + e.className() + "::" + e.methodName() +
                ": " + e.message());
  } catch (const std::bad_alloc &) {
    throw Error("the solver ran out of memory");
  }
}

double inRange(double value) {
  // Written as a negation so that NaN, which fails every comparison, is rejected along with
  // infinities and 1e20 itself.
  if (!(std::fabs(value) < kRange))
    throw Error("a number is beyond the solver's range");
  return value;
}

// Fits a stored status to the present bounds, so that a nonbasic column never rests on an infinite
// one. AtLower with bounds -infinity and 5 becomes atUpperBound; AtUpper with 0 and infinity
// becomes atLowerBound.
ClpSimplex::Status toClp(Status status, double lower, double upper) {
  if (status == Status::Basic)
    return ClpSimplex::basic;
  if (lower == upper)
    return ClpSimplex::isFixed;
  if (upper < infinity && (status == Status::AtUpper || lower == -infinity))
    return ClpSimplex::atUpperBound;
  return lower > -infinity ? ClpSimplex::atLowerBound : ClpSimplex::isFree;
}

// Fixed and free columns also come back as AtLower; nothing is lost, because toClp derives those
// two from the bounds again.
Status fromClp(ClpSimplex::Status status) {
  return status == ClpSimplex::basic          ? Status::Basic
         : status == ClpSimplex::atUpperBound ? Status::AtUpper
                                              : Status::AtLower;
}

void setProblem(ClpSimplex &clp, const LpVectors &lp, const Basis &basis) {
  double *cost = clp.objective();
  for (int j = 0; j < clp.numberColumns(); ++j) {
    const double lower = lp.lower[j], upper = lp.upper[j];
    cost[j] = -inRange(lp.cost[j]); // Clp minimises
    clp.columnLower()[j] = lower == -infinity ? -COIN_DBL_MAX : inRange(lower);
    clp.columnUpper()[j] = upper == infinity ? COIN_DBL_MAX : inRange(upper);
    const ClpSimplex::Status status = toClp(basis.columns[j], lower, upper);
    clp.statusArray()[j] = status;
    // The value has to agree with the status just set: a nonbasic column stands on its bound, a
    // free one at 0.
    clp.primalColumnSolution()[j] = status == ClpSimplex::atUpperBound ? upper
                                    : lower > -infinity                ? lower
                                                                       : 0.0;
  }
  for (int i = 0; i < clp.numberRows(); ++i) {
    // Equal lower and upper bounds make the row an equation.
    clp.rowLower()[i] = clp.rowUpper()[i] = inRange(lp.rhs[i]);
    clp.primalRowSolution()[i] = lp.rhs[i];
    // Row statuses follow the columns' in the same array. The equal bounds passed here make every
    // row that is not basic count as fixed.
    clp.statusArray()[clp.numberColumns() + i] = toClp(basis.rows[i], 0.0, 0.0);
  }
}

LpSolution getSolution(const ClpSimplex &clp, Basis &basis) {
  using Outcome = LpSolution::Outcome;
  LpSolution solution;
  solution.outcome = clp.isProvenOptimal()           ? Outcome::Optimal
                     : clp.isIterationLimitReached() ? Outcome::OutOfSteps
                                                     : Outcome::Failed;
  solution.values.assign(clp.getColSolution(),
                         clp.getColSolution() + clp.numberColumns());
  for (int j = 0; j < clp.numberColumns(); ++j)
    basis.columns[j] = fromClp(clp.getColumnStatus(j));
  for (int i = 0; i < clp.numberRows(); ++i) {
    basis.rows[i] = fromClp(clp.getRowStatus(i));
    // Undoes the negated costs, so the prices belong to the caller's maximisation.
    solution.prices.push_back(-clp.getRowPrice()[i]);
  }
  return solution;
}

} // namespace

Solver::Solver()
    : clp_(guarded([] { return std::make_unique<ClpSimplex>(); })) {
  clp_->setLogLevel(0);
  // Without scaling, the tolerances below apply to the caller's own numbers.
  clp_->scaling(0);
  // Keeps the factorisation's memory from one solve to the next.
  clp_->factorization()->setPersistenceFlag(1);
  clp_->setPrimalTolerance(kTolerance);
  clp_->setDualTolerance(kTolerance);
}

// Defined here because deleting a ClpSimplex needs its complete type, which the header only
// declares.
Solver::~Solver() = default;

void Solver::load(const SparseMatrix &matrix) {
  guarded([&] {
    // start has one entry more than there are columns. Bounds and costs are passed as null because
    // setProblem fills them in before each solve.
    const int columns = static_cast<int>(matrix.start.size()) - 1;
    clp_->loadProblem(columns, matrix.rows, matrix.start.data(),
                      matrix.row.data(), matrix.value.data(), nullptr, nullptr,
                      nullptr, nullptr, nullptr);
    clp_->createStatus();
  });
}

LpSolution Solver::solve(const LpVectors &lp, Basis &basis, int mostSteps) {
  return guarded([&] {
    // If a number is out of range this throws before the basis is touched, so the caller keeps the
    // old one.
    setProblem(*clp_, lp, basis);
    clp_->setMaximumIterations(mostSteps);
    clp_->dual();
    return getSolution(*clp_, basis);
  });
}

} // namespace kit
