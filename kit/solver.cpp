#include "kit/solver.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "CbcModel.hpp"
#include "ClpSimplex.hpp"
#include "ClpSolve.hpp"
#include "CoinError.hpp"
#include "CoinFinite.hpp"
#include "CoinMessageHandler.hpp"
#include "OsiClpSolverInterface.hpp"

#include "kit/error.h"

namespace kit {

namespace {

// Linear models with more constraints than this are solved with presolve and
// the idiot crash before the primal simplex; smaller ones with the plain
// primal simplex, which is faster there. Measured on additive fits with two
// variables (about 3 constraints per data row): plain primal wins at 5,000
// data rows (15,000 constraints), presolve at 20,000 (60,000 constraints).
constexpr int kPresolveRows = 30000;

LpMethod chooseLpMethod(LpMethod requested, int rows) {
  if (requested != LpMethod::Automatic)
    return requested;
  return rows > kPresolveRows ? LpMethod::PresolvedPrimal : LpMethod::Primal;
}

// Seconds spent inside the library, added up over a solve.
class Stopwatch {
public:
  explicit Stopwatch(double &total)
      : total_(total), begin_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    total_ +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_)
            .count();
  }
  Stopwatch(const Stopwatch &) = delete;
  Stopwatch &operator=(const Stopwatch &) = delete;

private:
  double &total_;
  std::chrono::steady_clock::time_point begin_;
};

std::string variableLabel(const Model &model, int var) {
  const std::string &name = model.variableName(var);
  return name.empty() ? "#" + std::to_string(var) : "\"" + name + "\"";
}

std::string rowLabel(const Model &model, int row) {
  const std::string &name = model.constraintName(row);
  return name.empty() ? "#" + std::to_string(row) : "\"" + name + "\"";
}

// Clp takes every number from 1e30 on as infinite; a right-hand side or a
// coefficient that large would silently change the model, so it is refused.
constexpr double kSolverRange = 1e30;

double toClp(double bound) {
  if (bound == infinity)
    return COIN_DBL_MAX;
  if (bound == -infinity)
    return -COIN_DBL_MAX;
  return bound;
}

// The model in Clp's column-wise form, with the fixed columns applied.
struct ColumnForm {
  int cols = 0, rows = 0;
  std::vector<CoinBigIndex> start;
  std::vector<int> index;
  std::vector<double> value;
  std::vector<double> colLower, colUpper, objective, rowLower, rowUpper;
};

ColumnForm columnForm(const Model &model, const SolveOptions &options) {
  ColumnForm f;
  f.cols = model.numVariables();
  f.rows = model.numConstraints();
  if (model.numTerms() > static_cast<std::int64_t>(INT_MAX))
    throw Error("the model has too many constraint terms for the solver");

  f.colLower.resize(f.cols);
  f.colUpper.resize(f.cols);
  f.objective.resize(f.cols);
  for (int j = 0; j < f.cols; ++j) {
    const double lo = model.lower(j), up = model.upper(j);
    if (std::isnan(lo) || std::isnan(up) || lo == infinity || up == -infinity)
      throw Error("variable " + variableLabel(model, j) +
                  " has an invalid bound");
    if (!std::isfinite(model.objective(j)))
      throw Error("the objective coefficient of variable " +
                  variableLabel(model, j) + " is not finite");
    f.colLower[j] = toClp(lo);
    f.colUpper[j] = toClp(up);
    f.objective[j] = model.objective(j);
  }
  for (const auto &[var, value] : options.fixed) {
    if (var < 0 || var >= f.cols)
      throw Error("fixed variable index " + std::to_string(var) +
                  " is out of range (the model has " + std::to_string(f.cols) +
                  ")");
    if (!std::isfinite(value))
      throw Error("variable " + variableLabel(model, var) +
                  " is fixed at a value that is not finite");
    f.colLower[var] = f.colUpper[var] = value;
  }

  f.rowLower.resize(f.rows);
  f.rowUpper.resize(f.rows);
  std::vector<CoinBigIndex> count(static_cast<std::size_t>(f.cols) + 1, 0);
  for (int r = 0; r < f.rows; ++r) {
    const double rhs = model.rhs(r);
    if (!std::isfinite(rhs))
      throw Error("the right-hand side of constraint " + rowLabel(model, r) +
                  " is not finite");
    if (std::fabs(rhs) >= kSolverRange)
      throw Error("the right-hand side of constraint " + rowLabel(model, r) +
                  " is beyond the solver's range of 1e30");
    switch (model.sense(r)) {
    case Sense::Equal:
      f.rowLower[r] = f.rowUpper[r] = rhs;
      break;
    case Sense::LessEqual:
      f.rowLower[r] = -COIN_DBL_MAX;
      f.rowUpper[r] = rhs;
      break;
    case Sense::GreaterEqual:
      f.rowLower[r] = rhs;
      f.rowUpper[r] = COIN_DBL_MAX;
      break;
    }
    for (const Term &t : model.row(r)) {
      if (!std::isfinite(t.coef))
        throw Error("the coefficient of variable " +
                    variableLabel(model, t.var) + " in constraint " +
                    rowLabel(model, r) + " is not finite");
      if (std::fabs(t.coef) >= kSolverRange)
        throw Error("the coefficient of variable " +
                    variableLabel(model, t.var) + " in constraint " +
                    rowLabel(model, r) +
                    " is beyond the solver's range of 1e30");
      ++count[t.var + 1];
    }
  }
  // Counting sort of the row-wise terms into columns; rows stay ascending
  // within each column.
  f.start.resize(static_cast<std::size_t>(f.cols) + 1);
  f.start[0] = 0;
  for (int j = 0; j < f.cols; ++j)
    f.start[j + 1] = f.start[j] + count[j + 1];
  f.index.resize(static_cast<std::size_t>(model.numTerms()));
  f.value.resize(static_cast<std::size_t>(model.numTerms()));
  std::vector<CoinBigIndex> next(f.start.begin(), f.start.end() - 1);
  for (int r = 0; r < f.rows; ++r)
    for (const Term &t : model.row(r)) {
      const CoinBigIndex k = next[t.var]++;
      f.index[k] = r;
      f.value[k] = t.coef;
    }
  return f;
}

double objectiveOf(const Model &model, const std::vector<double> &x) {
  // Compensated sum: the objective adds up many small error terms.
  double sum = 0.0, carry = 0.0;
  for (int j = 0; j < model.numVariables(); ++j) {
    const double term = model.objective(j) * x[j];
    const double t = sum + term;
    carry +=
        std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
    sum = t;
  }
  return sum + carry;
}

bool cleanOptimum(const ClpSimplex &clp) {
  return clp.isProvenOptimal() && clp.secondaryStatus() == 0;
}

// Solves the linear model with the given column bounds. True with x filled
// when Clp ends at an optimum that holds in the unscaled model.
bool solveLp(const ColumnForm &f, const std::vector<double> &colLower,
             const std::vector<double> &colUpper, LpMethod method,
             const std::vector<double> &start, std::vector<double> &x) {
  ClpSimplex clp;
  clp.setLogLevel(0);
  clp.loadProblem(f.cols, f.rows, f.start.data(), f.index.data(),
                  f.value.data(), colLower.data(), colUpper.data(),
                  f.objective.data(), f.rowLower.data(), f.rowUpper.data());
  if (!start.empty()) {
    // Values pass: the primal simplex starts from the given point, moved
    // into the column bounds.
    double *columns = clp.primalColumnSolution();
    for (int j = 0; j < f.cols; ++j)
      columns[j] = std::min(std::max(start[j], colLower[j]), colUpper[j]);
    clp.primal(1);
  } else if (method == LpMethod::PresolvedPrimal) {
    ClpSolve how;
    how.setPresolveType(ClpSolve::presolveOn);
    how.setSolveType(ClpSolve::usePrimal);
    how.setSpecialOption(1, 2); // idiot crash
    clp.initialSolve(how);
  } else {
    clp.primal();
  }
  // An optimum of the scaled model can leave infeasibilities in the model
  // itself (secondary status 2 to 4); finish on the unscaled model.
  if (!cleanOptimum(clp) && !clp.isProvenPrimalInfeasible() &&
      !clp.isProvenDualInfeasible()) {
    clp.scaling(0);
    clp.primal();
    if (!cleanOptimum(clp) && !clp.isProvenPrimalInfeasible() &&
        !clp.isProvenDualInfeasible())
      clp.dual();
  }
  if (!cleanOptimum(clp))
    return false;
  const double *solution = clp.primalColumnSolution();
  x.assign(solution, solution + f.cols);
  return true;
}

void silence(OsiSolverInterface &solver) {
  solver.messageHandler()->setLogLevel(0);
  if (auto *clp = dynamic_cast<OsiClpSolverInterface *>(&solver))
    clp->getModelPtr()->setLogLevel(0);
}

std::string describe(const CoinError &e) {
  std::string where = e.className();
  if (!e.methodName().empty())
    where += (where.empty() ? "" : "::") + e.methodName();
  return "solver error" + (where.empty() ? std::string() : " in " + where) +
         ": " + e.message();
}

} // namespace

Solver::Solver(const Model &model) : model_(model) {}

bool Solver::solve(const SolveOptions &options) {
  hasSolution_ = false;
  objective_ = 0.0;
  values_.clear();
  solverSeconds_ = 0.0;
  try {
    if (!options.start.empty() &&
        options.start.size() != static_cast<std::size_t>(model_.numVariables()))
      throw Error("the starting point has " +
                  std::to_string(options.start.size()) + " values for " +
                  std::to_string(model_.numVariables()) + " variables");
    const ColumnForm f = columnForm(model_, options);
    const LpMethod method = chooseLpMethod(options.lpMethod, f.rows);
    std::vector<double> x;

    if (!model_.hasBinaries()) {
      Stopwatch watch(solverSeconds_);
      if (!solveLp(f, f.colLower, f.colUpper, method, options.start, x))
        return false;
    } else {
      std::vector<double> incumbent;
      {
        Stopwatch watch(solverSeconds_);
        OsiClpSolverInterface osi;
        silence(osi);
        osi.loadProblem(f.cols, f.rows, f.start.data(), f.index.data(),
                        f.value.data(), f.colLower.data(), f.colUpper.data(),
                        f.objective.data(), f.rowLower.data(),
                        f.rowUpper.data());
        for (int j = 0; j < f.cols; ++j)
          if (model_.kind(j) == VarKind::Binary)
            osi.setInteger(j);

        CbcModel cbc(osi);
        cbc.setLogLevel(0);
        cbc.messageHandler()->setLogLevel(0);
        silence(*cbc.solver());
        cbc.initialSolve();
        // Cbc reports an unbounded relaxation as infeasible; both mean no
        // solution here.
        if (cbc.isInitialSolveProvenPrimalInfeasible() ||
            cbc.isInitialSolveProvenDualInfeasible() ||
            !cbc.isInitialSolveProvenOptimal())
          return false;
        if (!options.start.empty()) {
          // Cbc checks the point and keeps it only when it is feasible.
          cbc.setBestSolution(options.start.data(), f.cols,
                              objectiveOf(model_, options.start), true);
        }
        cbc.branchAndBound();
        if (!cbc.isProvenOptimal() || cbc.bestSolution() == nullptr)
          return false;
        incumbent.assign(cbc.bestSolution(), cbc.bestSolution() + f.cols);
      }
      // Polish: with every binary fixed at its rounded value, the linear
      // solve gives values and objective exact to the LP's own accuracy
      // instead of Cbc's integrality and cut tolerances.
      std::vector<double> lower = f.colLower, upper = f.colUpper;
      for (int j = 0; j < f.cols; ++j)
        if (model_.kind(j) == VarKind::Binary)
          lower[j] = upper[j] = std::round(incumbent[j]);
      bool polished;
      {
        Stopwatch watch(solverSeconds_);
        polished = solveLp(f, lower, upper, method, incumbent, x);
      }
      if (!polished)
        x = std::move(incumbent); // keep Cbc's own optimum as it is
    }
    values_ = std::move(x);
    objective_ = objectiveOf(model_, values_);
    hasSolution_ = true;
    return true;
  } catch (const Error &) {
    throw;
  } catch (const CoinError &e) {
    throw Error(describe(e));
  } catch (const std::bad_alloc &) {
    throw Error("the solver ran out of memory");
  } catch (const std::exception &e) {
    throw Error(std::string("solver failure: ") + e.what());
  }
}

double Solver::objectiveValue() const {
  if (!hasSolution_)
    throw Error("the solver holds no solution");
  return objective_;
}

const std::vector<double> &Solver::values() const {
  if (!hasSolution_)
    throw Error("the solver holds no solution");
  return values_;
}

} // namespace kit
