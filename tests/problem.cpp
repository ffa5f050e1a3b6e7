/*
 * Converts a Problem to a table or to a program's input text, and makes random ones from a seed.
 * awkwardProblem draws x column by column, adds a trend of each to y, then applies noise, offset
 * and unit and may plant one wild value. One Random serves all of these draws, so adding, removing
 * or reordering a draw changes what a given seed yields from there on.
 */
#include "problem.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <random>

DataTable Problem::data() const {
  DataTable table{
      static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()), {}};
  float id = 0;
  for (const std::vector<float> &row : rows) {
    // A row y, x1, x2 becomes its number, counted from 1, then y, x1, x2, then table.m - 1 ones.
    table.cells.push_back(++id);
    table.cells.insert(table.cells.end(), row.begin(), row.end());
    table.cells.insert(table.cells.end(), table.m - 1, 1.0f);
  }
  return table;
}

std::ostream &operator<<(std::ostream &out, const Problem &problem) {
  // Nine significant digits are enough for a float to read back unchanged.
  out << std::setprecision(9) << "data.txt " << problem.p << ' ' << problem.beta
      << " 0";
  for (int direction : problem.directions)
    out << ' ' << direction;
  for (const std::vector<float> &row : problem.rows) {
    out << '\n';
    for (float cell : row)
      out << cell << ' ';
  }
  return out << '\n';
}

namespace {

// Uses the engine's raw output, which the standard fixes exactly; the results of the library's
// distributions may differ between implementations.
class Random {
public:
  explicit Random(unsigned seed) : engine_(seed) {}
  int below(int end) { return static_cast<int>(engine_() % end); }
  // Divides a 32-bit number by 2 to the 32nd, so the result is at least 0 and below 1.
  double uniform() { return engine_() / 4294967296.0; }
  // Uniform in the exponent: decades(-2, 6) is as likely to fall between 0.01 and 0.1 as between
  // 1e5 and 1e6.
  double decades(double low, double high) {
    return std::pow(10.0, low + (high - low) * uniform());
  }
  double bell() { // mean 0, variance 1
    // Twelve uniform numbers have mean 6 and variance 12 * 1/12 = 1; the result stays within -6
    // and 6.
    double sum = -6.0;
    for (int k = 0; k < 12; ++k)
      sum += uniform();
    return sum;
  }

private:
  std::mt19937 engine_;
};

std::vector<double> awkwardColumn(Random &random, int n) {
  const int kind = random.below(8), levels = 1 + random.below(6);
  std::vector<double> x;
  for (int r = 0; r < n; ++r) {
    // Drawn for every row, even for kinds that do not use it.
    const double u = random.uniform();
    switch (kind) {
    case 0:
      // Gives many ties, and a constant column when levels is 1.
      x.push_back(random.below(levels));
      break;
    case 1:
      x.push_back(std::pow(10.0, 1.6 * random.bell()));
      break;
    case 2:
      x.push_back(random.decades(-4, 4));
      break;
    case 3: // timestamps, in any order
      x.push_back(1.7e9 + u * std::pow(10.0, 2 + levels));
      break;
    case 4: // timestamps, as logged
      // Each time builds on the previous one; squaring u favours short gaps, up to a day.
      x.push_back((r > 0 ? x.back() : 1.7e9) + u * u * 86400);
      break;
    case 5: // clusters of close values
      x.push_back(random.below(levels + 1) + u * random.decades(-7, -3));
      break;
    default:
      x.push_back(10 * u);
    }
  }
  return x;
}

// Adds a monotone function of x, of size 1, to y.
void addTrend(Random &random, const std::vector<double> &x, double sign,
              std::vector<double> &y) {
  const auto [low, high] = std::ranges::minmax(x);
  const int kind = random.below(6);
  // A constant column adds nothing, and the test also keeps the division below from being 0 / 0.
  for (std::size_t r = 0; r < x.size() && low < high; ++r) {
    const double t = (x[r] - low) / (high - low);
    const double rank =
        std::ranges::count_if(x, [&](double other) { return other < x[r]; });
    // The last choice, -t, runs against the sign, so that some data contradict the direction
    // stated for the variable.
    const double trends[] = {
        t, t * t, std::sqrt(t), t > 0.5 ? 1.0 : 0.0, rank / x.size(), -t};
    y[r] += sign * trends[kind];
  }
}

} // namespace

Problem awkwardProblem(unsigned seed, int mostRows) {
  Random random(seed);
  const int n = 1 + random.below(mostRows);
  // One problem in twenty has no variables at all.
  const int K = random.below(20) == 0 ? 0 : 1 + random.below(4);
  Problem problem{std::vector(n, std::vector<float>(K + 1)), {}};
  if (random.below(4) != 0)
    problem.beta = static_cast<float>(random.decades(-2, 6));

  std::vector<double> y(n);
  for (int v = 1; v <= K; ++v) {
    const std::vector<double> x = awkwardColumn(random, n);
    problem.directions.push_back(random.below(2));
    addTrend(random, x, problem.directions.back() == 1 ? 1 : -1, y);
    for (int r = 0; r < n; ++r)
      problem.rows[r][v] = static_cast<float>(x[r]);
  }

  const double noises[] = {0, random.decades(-7, -2), 0.05, 0.3, 1};
  const double noise = noises[random.below(5)];
  const bool whole = random.below(6) == 0, wild = random.below(4) == 0;
  const double offset = random.below(4) == 0 ? random.decades(1, 6) : 0;
  // A wild value excludes the third unit, whose extreme scale could hide 1e15 among ordinary
  // values.
  const double units[] = {1, random.decades(2, 4.5), random.decades(-20, 20)};
  const double unit = units[random.below(wild ? 2 : 3)];
  for (int r = 0; r < n; ++r) {
    const double value = y[r] + noise * random.bell();
    // Rounding four times the value leaves few distinct y, and so ties.
    problem.rows[r][0] = static_cast<float>(
        (offset + (whole ? std::round(4 * value) : value)) * unit);
  }
  if (wild) {
    // At an end of a variable's range the fit can follow it.
    const int v = random.below(K + 1);
    const auto [low, high] = std::ranges::minmax_element(
        problem.rows, {}, [v](const auto &row) { return row[v]; });
    const int places[] = {static_cast<int>(low - problem.rows.begin()),
                          static_cast<int>(high - problem.rows.begin()),
                          random.below(n)};
    const int r = places[random.below(3)];
    problem.rows[r][0] = random.below(2) ? 1e15f : -1e15f;
  }
  return problem;
}
