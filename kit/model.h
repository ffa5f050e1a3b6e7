// A linear or mixed 0-1 model kept as plain data: named variables with their
// costs, and named constraints as one sparse matrix in row order.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kit {

enum class VarKind : char { Free, NonNegative, Binary };
enum class Sense : char { Equal, LessEqual, GreaterEqual };

struct Variable {
  std::string name;
  VarKind kind;
  double cost = 0.0; // coefficient in the objective, which is minimised
};

struct Term {
  int var;
  double coef;
};

struct Constraint {
  std::string name;
  Sense sense;
  double rhs;
};

class Model {
public:
  // Appends a variable and returns its index (creation order).
  int addVariable(Variable variable);

  // Appends the constraint sum(terms) <sense> rhs and returns its index.
  // Terms naming one variable more than once are added up into one term, in
  // the order of first appearance; terms whose coefficient is or sums to 0
  // are dropped. Throws kit::Error for a variable index out of range.
  int addConstraint(Constraint constraint, std::span<const Term> terms);

  int numVariables() const { return static_cast<int>(variables_.size()); }
  int numConstraints() const { return static_cast<int>(constraints_.size()); }
  const Variable &variable(int var) const { return variables_[var]; }
  const Constraint &constraint(int r) const { return constraints_[r]; }
  std::span<const Term> row(int r) const {
    return {terms_.data() + rowStart_[r], rowStart_[r + 1] - rowStart_[r]};
  }

private:
  std::vector<Variable> variables_;
  std::vector<Constraint> constraints_;
  std::vector<std::size_t> rowStart_{0};
  std::vector<Term> terms_;
  std::vector<std::size_t> lastTerm_; // per variable: where to look in terms_
};

} // namespace kit
