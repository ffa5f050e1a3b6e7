#include "fit/solve/omission.h"

#include <algorithm>
#include <bit>
#include <span>

#include "fit/solve/lad.h"

namespace {

// The rows are put in order of their residual in the plain fit, largest first.
// A choice is p places in that order, ascending; a node of the search keeps
// each of them within a range.
struct Range {
  int first, last;
  bool decided() const { return first == last; }
};
using Node = std::vector<Range>;

// The place in (first, last] that is divisible by the highest power of two.
// Ranges that overlap are thus cut at the same places.
int cutOf(Range range) {
  return range.last &
         -static_cast<int>(std::bit_floor(unsigned(range.first ^ range.last)));
}

// The node's choices whose pick lies before the cut, and the others.
Node before(Node node, int pick, int cut) {
  for (int k = pick; k >= 0; --k)
    node[k].last = std::min(node[k].last, --cut);
  return node;
}
Node from(Node node, int pick, int cut) {
  for (int k = pick; k < std::ssize(node); ++k)
    node[k].first = std::max(node[k].first, cut++);
  return node;
}

// Known functions, and what they save by excusing rows as they are. They give
// an objective that a relaxation can reach, without solving it.
class Witness {
public:
  Witness(const Candidate &fit, std::span<const int> order) {
    for (int row : order) {
      const Wide size = abs(fit.residuals[row]);
      plainObjective_ += size;
      savings_.push_back(savings_.back() +
                         std::min(size.rounded(), kShiftBound));
    }
  }
  Wide plainObjective() const { return plainObjective_; }
  double saving(Range range) const {
    return (savings_[range.last + 1] - savings_[range.first]).rounded();
  }

private:
  Wide plainObjective_;
  std::vector<Wide> savings_{0.0}; // of the rows before each place
};

// A pick saves no more than excusing its whole range, and no more than
// kShiftBound. So no choice of a node does better than the optimum with some
// ranges excused, less kShiftBound for each of the other picks.
struct Relaxation {
  std::vector<int> rows;
  double discount = 0.0;
  Wide witnessed;   // the witness's objective with the rows excused
  int loosest = -1; // the open pick among the ranges that saves most, if any
};

class Search {
public:
  Search(const FitInput &in, const Response &response)
      : response_(response), solver_(in, response), plain_(solver_.solve()),
        order_(largestFirst(plain_.best.residuals)) {}

  Claim run(int p) {
    best_.excused.assign(order_.begin(), order_.begin() + p);
    solver_.excuse(best_.excused);
    best_.fit = solver_.solve().best;
    best_.bound = best_.fit.objective;

    Node all;
    for (int k = 0; k < p; ++k)
      all.push_back({k, static_cast<int>(order_.size()) - p + k});
    visit(all, std::max(plain_.bound - kShiftBound * p, Wide()),
          Witness(plain_.best, order_));
    return std::move(best_);
  }

private:
  // An objective from here on is no improvement.
  Wide cutoff() const {
    return best_.fit.objective -
           4.0 * response_.negligible(best_.fit.objective);
  }

  // The first open pick whose range is to be excused. Ranges must be narrowed
  // before they bound anything, so as few are taken as can possibly reach the
  // cutoff: the last ones, whose residuals fall furthest short of kShiftBound.
  int firstToNarrow(const Node &node, const Witness &witness) const {
    Wide hope = witness.plainObjective();
    for (const Range &range : node)
      hope -= range.decided() ? witness.saving(range) : kShiftBound;
    for (int k = static_cast<int>(node.size()) - 1; k > 0; --k)
      if (!node[k].decided()) {
        hope += kShiftBound - witness.saving({node[k].last, node[k].last});
        if (hope >= cutoff())
          return k;
      }
    return 0;
  }

  Relaxation relax(const Node &node, const Witness &witness) const {
    Relaxation relaxed;
    relaxed.witnessed = witness.plainObjective();
    const int narrowed = firstToNarrow(node, witness);
    double most = -1.0;
    for (int k = 0, next = 0; k < std::ssize(node); ++k) {
      if (!node[k].decided()) {
        if (k < narrowed) {
          relaxed.discount += kShiftBound;
          continue;
        }
        if (const double saving = witness.saving(node[k]); saving > most) {
          most = saving;
          relaxed.loosest = k;
        }
      }
      const Range added{std::max(node[k].first, next), node[k].last};
      next = added.last + 1;
      relaxed.rows.insert(relaxed.rows.end(), order_.begin() + added.first,
                          order_.begin() + next);
      relaxed.witnessed -= witness.saving(added);
    }
    return relaxed;
  }

  // Searches the node's choices, none of which is better than `bound`.
  void visit(const Node &node, Wide bound, const Witness &witness) {
    if (bound >= cutoff())
      return close(bound);
    const Relaxation relaxed = relax(node, witness);
    const bool decided = relaxed.loosest < 0;
    const Wide needed = cutoff() + relaxed.discount;
    if (!decided && relaxed.witnessed < needed) // no use solving it
      return branch(node, relaxed.loosest, bound, witness);

    solver_.excuse(relaxed.rows);
    LadSolver::Result result = solver_.solve({{needed, decided}});
    bound = std::max(bound, result.bound - relaxed.discount);
    if (decided && result.best.objective < best_.fit.objective) {
      best_.fit = std::move(result.best);
      best_.excused = relaxed.rows;
    }
    if (decided || bound >= cutoff())
      return close(bound);
    branch(node, relaxed.loosest, bound, Witness(result.best, order_));
  }

  // Cuts the loosest range. Of the picks that could go to either side of that
  // cut, the middle one is decided first, which keeps the tree shallow.
  void branch(const Node &node, int loosest, Wide bound,
              const Witness &witness) {
    const int cut = cutOf(node[loosest]);
    int last = loosest;
    while (last + 1 < std::ssize(node) && node[last + 1].first < cut)
      ++last;
    const int pick = (loosest + last + 1) / 2;
    visit(before(node, pick, cut), bound, witness);
    visit(from(node, pick, cut), bound, witness);
  }

  // The claim's bound is the least of those that ended a branch, so a solve
  // that falls short anywhere shows in the final check.
  void close(Wide bound) { best_.bound = std::min(best_.bound, bound); }

  const Response &response_;
  LadSolver solver_;
  const LadSolver::Result plain_;
  const std::vector<int> order_;
  Claim best_;
};

} // namespace

Claim chooseOmission(const FitInput &in, const Response &response) {
  return Search(in, response).run(in.p);
}
