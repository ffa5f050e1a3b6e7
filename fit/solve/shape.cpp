#include "fit/solve/shape.h"

#include <algorithm>

#include "fit/curvature.h"

Shape::Shape(const FitInput &in, int v) : gaps(in.table.counts()[v] - 1) {
  // A curvature bound with one gap of 0 only closes that gap, and with two it
  // says nothing: in neither case does it tie one slope to another.
  const auto setGap = [](Gap &gap, float length, float otherLength) {
    if (length > 0.0f || otherLength > 0.0f) {
      gap.kind = length > 0.0f ? Kind::Sloped : Kind::Closed;
      gap.length = length;
    }
  };
  int before = 0;
  for (const auto [d1, d2, c] : curvatureBounds(in, v)) {
    setGap(gaps[before], d1, d2);
    setGap(gaps[++before], d2, d1);
    if (d1 > 0.0f && d2 > 0.0f)
      gaps[before].bend = Wide(c) / (Wide(d1) * d2);
  }

  for (int j = 0; j < numGaps(); ++j) {
    if (gaps[j].kind != Kind::Sloped)
      continue;
    if (j == 0 || gaps[j - 1].kind != Kind::Sloped)
      chains.push_back({j, j, 0.0, 0.0});
    Chain &chain = chains.back();
    chain.last = j;
    chain.length += gaps[j].length;
    chain.bend += gaps[j].bend;
    gaps[j].chain = static_cast<int>(chains.size()) - 1;
  }
}

std::vector<Wide> Shape::values(const Curve &curve) const {
  std::vector<Wide> f(gaps.size() + 1, curve.level);
  for (int j = 0; j < numGaps(); ++j)
    f[j + 1] = f[j] + curve.rates[j] * gaps[j].length;
  return f;
}

void Shape::makeAllowed(Curve &curve) const {
  std::vector<Wide> &rates = curve.rates;
  for (Wide &rate : rates)
    rate = std::max(rate, Wide());
  if (chains.empty())
    return;

  Wide rise;
  for (int j = 0; j < numGaps(); ++j)
    rise += rates[j] * gaps[j].length;
  Wide lost, length;
  for (const Chain &chain : chains) {
    length += chain.length;
    for (int j = chain.first + 1; j <= chain.last; ++j) {
      const Wide most = gaps[j].bend * rise;
      const Wide slope =
          std::clamp(rates[j], rates[j - 1] - most, rates[j - 1] + most);
      lost += (rates[j] - slope) * gaps[j].length;
      rates[j] = slope;
    }
  }
  // The bends were cut to fit the old rise. A straight line restores that rise
  // and bends nothing.
  if (lost > 0.0) {
    const Wide slope = lost / length;
    for (int j = 0; j < numGaps(); ++j)
      if (gaps[j].kind == Kind::Sloped)
        rates[j] += slope;
  }
}
