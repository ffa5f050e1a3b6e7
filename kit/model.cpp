/*
 * Appends variables and rows to flat arrays: the rows' terms lie end to end, and each row ends
 * where the next begins. lastTerm_ finds a row's earlier term of a variable without a search or a
 * reset between rows.
 */
#include "kit/model.h"

#include <algorithm>
#include <utility>

#include "kit/error.h"

namespace kit {

int Model::addVariable(Variable variable) {
  variables_.push_back(std::move(variable));
  lastTerm_.push_back(0);
  return numVariables() - 1;
}

int Model::addConstraint(Constraint constraint, std::span<const Term> terms) {
  // Check every index first so that a bad row leaves the model unchanged.
  for (const Term &t : terms)
    if (t.var < 0 || t.var >= numVariables())
      throw Error("constraint \"" + constraint.name +
                  "\" names a variable that the model does not have");

  const std::size_t start = terms_.size();
  for (const Term &t : terms) {
    std::size_t &at = lastTerm_[t.var];
    // Entries may be stale: from an earlier row, or pointing past the end or at another variable's
    // term after terms were dropped. Terms 2 x, 1 y, 3 x become 5 x, 1 y.
    if (at >= start && at < terms_.size() && terms_[at].var == t.var) {
      terms_[at].coef += t.coef;
    } else {
      at = terms_.size();
      terms_.push_back(t);
    }
  }
  // Waits for the complete row, since removing a term sooner would shift positions held in
  // lastTerm_.
  terms_.erase(std::remove_if(terms_.begin() + start, terms_.end(),
                              [](const Term &t) { return t.coef == 0.0; }),
               terms_.end());

  rowStart_.push_back(terms_.size());
  constraints_.push_back(std::move(constraint));
  return numConstraints() - 1;
}

} // namespace kit
