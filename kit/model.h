// A linear or mixed 0-1 model kept as plain data: column bounds, kinds,
// objective and names, and the constraint rows as one sparse matrix in row
// order with their senses, right-hand sides and names beside it.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace kit {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class VarKind : char { Continuous, Binary };
enum class Sense : char { Equal, LessEqual, GreaterEqual };

struct Term {
  int var;
  double coef;
};

class Model {
public:
  // Appends a variable and returns its index (creation order). A binary
  // variable is a 0-1 integer; its bounds are taken as given (normally 0, 1).
  int addVariable(double lower, double upper,
                  VarKind kind = VarKind::Continuous);
  void setVariableName(int var, std::string name);
  // Objective (always minimised): coefficient of one variable, default 0.
  void setObjective(int var, double coef);

  // Appends a constraint sum(terms) <sense> rhs and returns its index.
  // Terms naming one variable more than once are added up into one term, in
  // the order of first appearance; terms whose coefficient is or sums to 0
  // are dropped. Throws kit::Error for a variable index out of range.
  int addConstraint(std::span<const Term> terms, Sense sense, double rhs);
  void setConstraintName(int row, std::string name);

  int numVariables() const { return static_cast<int>(lower_.size()); }
  int numConstraints() const { return static_cast<int>(sense_.size()); }
  bool hasBinaries() const { return binaryCount_ > 0; }

  double lower(int var) const { return lower_[var]; }
  double upper(int var) const { return upper_[var]; }
  VarKind kind(int var) const { return kind_[var]; }
  double objective(int var) const { return objective_[var]; }
  const std::string &variableName(int var) const { return varName_[var]; }

  // Row r holds the terms rowStart[r] .. rowStart[r + 1] - 1.
  std::span<const Term> row(int r) const {
    return {terms_.data() + rowStart_[r],
            static_cast<std::size_t>(rowStart_[r + 1] - rowStart_[r])};
  }
  Sense sense(int r) const { return sense_[r]; }
  double rhs(int r) const { return rhs_[r]; }
  const std::string &constraintName(int r) const { return rowName_[r]; }
  std::int64_t numTerms() const {
    return static_cast<std::int64_t>(terms_.size());
  }

  // Reserve room ahead of a large build (optional).
  void reserve(int variables, int constraints, std::int64_t terms);

private:
  std::vector<double> lower_, upper_, objective_;
  std::vector<VarKind> kind_;
  std::vector<std::string> varName_;
  int binaryCount_ = 0;

  std::vector<std::int64_t> rowStart_{0};
  std::vector<Term> terms_;
  std::vector<Sense> sense_;
  std::vector<double> rhs_;
  std::vector<std::string> rowName_;
  std::vector<int> scratch_; // per-variable slot while merging one row
};

} // namespace kit
