// A number of about 32 significant digits, held as the unevaluated sum of two
// doubles (Dekker's double-double arithmetic). It lets a residual of 1e-9 be
// told from 0 beside a y of 1e15. Finite values only.
#pragma once

#include <cmath>
#include <compare>

class Wide {
public:
  Wide(double value = 0.0) : high_(value) {}
  double rounded() const { return high_; }

  Wide operator-() const { return {-high_, -low_}; }
  friend Wide operator+(Wide a, Wide b) {
    const Wide high = exactSum(a.high_, b.high_);
    const Wide low = exactSum(a.low_, b.low_);
    const Wide sum = normalised(high.high_, high.low_ + low.high_);
    return normalised(sum.high_, sum.low_ + low.low_);
  }
  friend Wide operator-(Wide a, Wide b) { return a + -b; }
  friend Wide operator*(Wide a, Wide b) {
    const double product = a.high_ * b.high_;
    const double error = std::fma(a.high_, b.high_, -product);
    return normalised(product, error + (a.high_ * b.low_ + a.low_ * b.high_));
  }
  friend Wide operator/(Wide a, Wide b) {
    const double quotient = a.high_ / b.high_;
    return normalised(quotient, (a - b * quotient).high_ / b.high_);
  }
  Wide &operator+=(Wide b) { return *this = *this + b; }
  Wide &operator-=(Wide b) { return *this = *this - b; }

  friend auto operator<=>(const Wide &, const Wide &) = default;
  friend Wide abs(Wide a) { return a.high_ < 0.0 ? -a : a; }

private:
  Wide(double high, double low) : high_(high), low_(low) {}

  static Wide exactSum(double a, double b) {
    const double sum = a + b, fromB = sum - a;
    return {sum, (a - (sum - fromB)) + (b - fromB)};
  }
  // The same for |large| >= |small|.
  static Wide normalised(double large, double small) {
    const double sum = large + small;
    return {sum, small - (sum - large)};
  }

  double high_, low_ = 0.0;
};
