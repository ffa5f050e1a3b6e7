#include "fit/solve/pricing.h"

#include <algorithm>

namespace {

struct Weighted {
  Wide value, weight;
  bool operator<(const Weighted &other) const { return value < other.value; }
};

// The non-increasing sequence with the least weighted absolute deviation from
// the targets. The heap holds the kinks of the least deviation of the items
// seen so far, as a function of the value allowed to the newest.
std::vector<Wide> nonIncreasingFit(std::span<const Weighted> targets) {
  std::vector<Wide> fit(targets.size());
  std::vector<Weighted> heap;
  for (std::size_t i = targets.size(); i-- > 0;) {
    heap.push_back({targets[i].value, targets[i].weight * 2.0});
    std::push_heap(heap.begin(), heap.end());
    Wide surplus = targets[i].weight;
    while (heap.size() > 1 && heap.front().weight <= surplus) {
      surplus -= heap.front().weight;
      std::pop_heap(heap.begin(), heap.end());
      heap.pop_back();
    }
    heap.front().weight -= surplus;
    fit[i] = heap.front().value;
  }
  for (std::size_t i = 1; i < fit.size(); ++i)
    fit[i] = std::min(fit[i], fit[i - 1]);
  return fit;
}

struct ChainGain {
  Wide straight; // per unit of rise along the chain
  Wide bent;     // per unit of the function's total rise
};

// Splits the gain of the chain's slopes into that of a straight line and that
// of its bends, which it also writes to `bending`.
ChainGain priceChain(const Shape &shape, const Shape::Chain &chain,
                     std::span<const Wide> riseGains,
                     std::span<double> bending) {
  Wide lineGain;
  for (int j = chain.first; j <= chain.last; ++j)
    lineGain += riseGains[j] * shape.gaps[j].length;
  const Wide straight = std::max(lineGain, Wide()) / chain.length;

  // The cost of raising every slope from gap first + 1 + i on.
  std::vector<Weighted> costs(chain.last - chain.first);
  Wide cost;
  for (int j = chain.last; j > chain.first; --j) {
    cost += (straight - riseGains[j]) * shape.gaps[j].length;
    costs[j - chain.first - 1] = {cost, shape.gaps[j].bend};
  }
  // Slopes cannot fall below 0. The multipliers of these bounds, summed from
  // the chain's end, offset as much of the costs as they can.
  const std::vector<Wide> offsets = nonIncreasingFit(costs);
  const Wide mostOffset = std::max(-lineGain, Wide());
  Wide bent;
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const Wide offset = std::clamp(offsets[i], Wide(), mostOffset);
    const Wide gain = (offset - costs[i].value) * costs[i].weight;
    bending[chain.first + 1 + i] = gain.rounded();
    bent += abs(gain);
  }
  return {straight, bent};
}

} // namespace

Pricing price(const Shape &shape, std::span<const Wide> pulls, Wide riseWorth) {
  const int gaps = shape.numGaps();
  Pricing pricing{0.0, std::vector<double>(gaps), std::vector<double>(gaps)};

  // A rise across a gap lifts every breakpoint after it.
  std::vector<Wide> riseGains(gaps);
  Wide sum = riseWorth;
  Wide best;
  for (int j = gaps - 1; j >= 0; --j) {
    riseGains[j] = sum += pulls[j + 1];
    if (shape.gaps[j].kind == Shape::Kind::Free) {
      pricing.opening[j] = sum.rounded();
      best = std::max(best, sum);
    }
  }
  Wide gain = -riseWorth;
  for (const Shape::Chain &chain : shape.chains) {
    const ChainGain g = priceChain(shape, chain, riseGains, pricing.bending);
    pricing.opening[chain.first] = (g.straight + g.bent).rounded();
    best = std::max(best, g.straight);
    gain += g.bent;
  }
  pricing.gain = std::max(0.0, (gain + best).rounded());
  return pricing;
}
