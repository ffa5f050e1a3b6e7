#include "kit/model.h"

#include <functional>
#include <string>
#include <vector>

#include "kit/error.h"

namespace kit {

namespace {

void checkIndex(int index, int count, const char *what) {
  if (index < 0 || index >= count)
    throw Error(std::string(what) + " index " + std::to_string(index) +
                " is out of range (the model has " + std::to_string(count) +
                ")");
}

} // namespace

int Model::addVariable(double lower, double upper, VarKind kind) {
  lower_.push_back(lower);
  upper_.push_back(upper);
  objective_.push_back(0.0);
  kind_.push_back(kind);
  varName_.emplace_back();
  scratch_.push_back(-1);
  if (kind == VarKind::Binary)
    ++binaryCount_;
  return numVariables() - 1;
}

void Model::setVariableName(int var, std::string name) {
  checkIndex(var, numVariables(), "variable");
  varName_[var] = std::move(name);
}

void Model::setObjective(int var, double coef) {
  checkIndex(var, numVariables(), "variable");
  objective_[var] = coef;
}

int Model::addConstraint(std::span<const Term> terms, Sense sense, double rhs) {
  // Check every index first so that a bad row leaves the model unchanged.
  const int n = numVariables();
  for (const Term &t : terms)
    checkIndex(t.var, n, "variable");

  // Terms taken from this model's own rows would move while terms_ grows.
  const std::less<const Term *> before;
  if (!terms.empty() && !before(terms.data(), terms_.data()) &&
      before(terms.data(), terms_.data() + terms_.size())) {
    const std::vector<Term> copy(terms.begin(), terms.end());
    return addConstraint(copy, sense, rhs);
  }

  // scratch_[v] is the position of v's term within the row being built, or -1
  // when v has not appeared in it yet: one pass merges repeated variables in
  // the order of their first appearance.
  const std::size_t start = terms_.size();
  try {
    for (const Term &t : terms) {
      int &slot = scratch_[t.var];
      if (slot < 0) {
        slot = static_cast<int>(terms_.size() - start);
        terms_.push_back(t);
      } else {
        terms_[start + slot].coef += t.coef;
      }
    }
  } catch (...) { // out of memory: leave the model as it was
    for (std::size_t i = start; i < terms_.size(); ++i)
      scratch_[terms_[i].var] = -1;
    terms_.resize(start);
    throw;
  }
  // Reset the slots and drop the terms that are or sum to 0.
  std::size_t out = start;
  for (std::size_t i = start; i < terms_.size(); ++i) {
    scratch_[terms_[i].var] = -1;
    if (terms_[i].coef != 0.0)
      terms_[out++] = terms_[i];
  }
  terms_.resize(out);

  rowStart_.push_back(static_cast<std::int64_t>(terms_.size()));
  sense_.push_back(sense);
  rhs_.push_back(rhs);
  rowName_.emplace_back();
  return numConstraints() - 1;
}

void Model::setConstraintName(int row, std::string name) {
  checkIndex(row, numConstraints(), "constraint");
  rowName_[row] = std::move(name);
}

void Model::reserve(int variables, int constraints, std::int64_t terms) {
  if (variables > 0) {
    lower_.reserve(variables);
    upper_.reserve(variables);
    objective_.reserve(variables);
    kind_.reserve(variables);
    varName_.reserve(variables);
    scratch_.reserve(variables);
  }
  if (constraints > 0) {
    rowStart_.reserve(static_cast<std::size_t>(constraints) + 1);
    sense_.reserve(constraints);
    rhs_.reserve(constraints);
    rowName_.reserve(constraints);
  }
  if (terms > 0)
    terms_.reserve(static_cast<std::size_t>(terms));
}

} // namespace kit
