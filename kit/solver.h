// Clp's dual simplex for a linear program in equation form,
//   maximise cost . z   subject to   A z = rhs,   lower <= z <= upper,
// solved again and again from a basis that the caller keeps. Nothing is
// printed and no signal handler is installed. The solver's errors reach the
// caller as kit::Error.
#pragma once

#include <limits>
#include <memory>
#include <vector>

class ClpSimplex;

namespace kit {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// Column j holds the entries start[j] .. start[j + 1] - 1.
struct SparseMatrix {
  int rows = 0;
  std::vector<int> start{0}, row;
  std::vector<double> value;
};

struct LpVectors {
  std::vector<double> cost, lower, upper; // per column
  std::vector<double> rhs;                // per row
};

enum class Status : char { Basic, AtLower, AtUpper };

// A row is Basic when no column has taken its place; its price is then 0.
struct Basis {
  std::vector<Status> columns, rows;
};

struct LpSolution {
  enum class Outcome { Optimal, OutOfSteps, Failed };
  Outcome outcome;
  std::vector<double> values; // per column
  std::vector<double> prices; // per row
};

class Solver {
public:
  // How far an optimal solution may miss a bound or a reduced cost's sign. The
  // solver does not scale: the caller states the program in numbers near 1.
  static constexpr double kTolerance = 1e-9;

  Solver();
  ~Solver();

  void load(const SparseMatrix &matrix);
  // Starts from the basis and leaves in it the last one reached, to which the
  // solution belongs. A program without an optimum counts as Failed.
  LpSolution solve(const LpVectors &lp, Basis &basis, int mostSteps);

private:
  std::unique_ptr<ClpSimplex> clp_;
};

} // namespace kit
