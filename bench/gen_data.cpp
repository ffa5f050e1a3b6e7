// Generates random monotone additive data for the benchmarks: n rows of
// y x_1 .. x_K, where y is a sum of one monotone function per variable (x_1
// rising, x_2 falling, x_3 rising, ...) plus noise, with a few outliers.
//
// Usage: gen_data n K seed [values_1 .. values_K]
// x_v is uniform in [0, 10): on a grid of values_v values when they are given,
// otherwise with 6 decimals, so that nearly every value is a breakpoint.
//
// The output depends only on the arguments: the random numbers come from
// std::mt19937_64, whose sequence the standard fixes, and are turned into
// uniform and normal deviates here rather than by the library's distributions,
// whose algorithms differ between implementations.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

class Random {
public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  // Standard normal (Box-Muller; one deviate per call keeps it simple).
  double normal() {
    const double u = 1.0 - uniform(); // (0, 1]
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
  }

private:
  std::mt19937_64 engine_;
};

// A rising function of x in [0, 10]; variable v uses shape (v - 1) % 3.
double risingShape(int v, double x) {
  switch ((v - 1) % 3) {
  case 0:
    return 3.0 * std::log1p(x);
  case 1:
    return 0.06 * x * x;
  default:
    return 4.0 / (1.0 + std::exp(-(x - 5.0)));
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: gen_data n K seed [values_1 .. values_K]\n");
  std::exit(2);
}

long parseWhole(const char *text, long low, long high) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
    usage();
  return value;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    usage();
  const long n = parseWhole(argv[1], 1, 100000000);
  const int K = static_cast<int>(parseWhole(argv[2], 0, 1000));
  const auto seed = static_cast<std::uint64_t>(
      parseWhole(argv[3], 0, std::numeric_limits<long>::max()));
  if (argc != 4 && argc != 4 + K)
    usage();
  std::vector<long> grid;
  for (int arg = 4; arg < argc; ++arg)
    grid.push_back(parseWhole(argv[arg], 1, 1000000));

  Random random(seed);
  std::vector<double> x(K);
  for (long r = 0; r < n; ++r) {
    double y = 0.0;
    for (int v = 1; v <= K; ++v) {
      double value = 10.0 * random.uniform();
      if (grid.empty())
        value = std::round(value * 1e6) / 1e6;
      else
        value = std::floor(value / 10.0 * grid[v - 1]) * 10.0 / grid[v - 1];
      x[v - 1] = value;
      const double f = risingShape(v, value);
      y += v % 2 == 1 ? f : -f; // odd variables rise, even ones fall
    }
    y += 0.5 * random.normal();
    // About 2 % of the rows are outliers, the points a fit with omitted
    // points should excuse.
    if (random.uniform() < 0.02)
      y += (random.uniform() < 0.5 ? -1.0 : 1.0) *
           (5.0 + 5.0 * random.uniform());
    std::printf("%.8f", y);
    for (int v = 0; v < K; ++v)
      std::printf(" %.6f", x[v]);
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
