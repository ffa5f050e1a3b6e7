/*
 * States the fit as a linear program scaled to whole numbers, which the exact simplex takes
 * without rounding, and keeps the least optimum over the choices of p excused rows. addFunction
 * adds the columns and constraints of one variable's function; exactOptimum ties the functions to
 * y through deviations and shifts. Between solves only the bounds of the shifts change, so the
 * program is built once. promisedAccuracy needs no program and works on y alone.
 */
#include "exact_oracle.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// GLPK takes a double exactly only if it is a whole number. Times this power of
// two, a single-precision number is one.
double wholeFactor(double value) {
  // Doubling is exact in binary, so the test is too: 0.75 goes through 1.5 to 3 and gives 4. The
  // loop ends for every finite single-precision value.
  double factor = 1.0;
  while (value * factor != std::floor(value * factor))
    factor *= 2.0;
  return factor;
}

class ExactLp {
public:
  struct Term {
    int column;
    double coef;
  };

  int addColumn(int kind, double cost = 0.0) {
    const int column = glp_add_cols(lp_.get(), 1);
    bound(column, kind, 0.0);
    glp_set_obj_coef(lp_.get(), column, cost);
    return column;
  }
  // GLPK reads just the sides that the kind uses: GLP_DB gives -size to size, and with size 0
  // GLP_LO means at least 0 and GLP_FX exactly 0.
  void bound(int column, int kind, double size) {
    glp_set_col_bnds(lp_.get(), column, kind, -size, size);
  }
  void addRow(const std::vector<Term> &terms, int kind, double rhs = 0.0) {
    // All factors are powers of two, so the largest makes every coefficient whole. The right side
    // is multiplied as well, which leaves the row's meaning unchanged.
    double factor = 1.0;
    for (const Term &term : terms)
      factor = std::max(factor, wholeFactor(term.coef));
    std::vector<int> columns{0}; // GLPK counts from 1
    std::vector<double> coefs{0.0};
    for (const Term &term : terms) {
      columns.push_back(term.column);
      coefs.push_back(term.coef * factor);
    }
    const int row = glp_add_rows(lp_.get(), 1);
    glp_set_mat_row(lp_.get(), row, static_cast<int>(terms.size()),
                    columns.data(), coefs.data());
    glp_set_row_bnds(lp_.get(), row, kind, rhs * factor, rhs * factor);
  }
  double minimum() {
    glp_smcp options;
    glp_init_smcp(&options);
    options.msg_lev = GLP_MSG_OFF;
    // The exact simplex has no rule against cycling; from another basis it
    // takes another path.
    options.it_lim = 5 * glp_get_num_cols(lp_.get());
    // A return of 0 only says that the run ended normally; the status tells whether it ended at an
    // optimum.
    const auto solved = [&] {
      return glp_exact(lp_.get(), &options) == 0 &&
             glp_get_status(lp_.get()) == GLP_OPT;
    };
    glp_term_out(GLP_OFF);
    // Goes on from the basis that the previous solve left; the two fresh bases are tried only if
    // that fails.
    if (solved())
      return glp_get_obj_val(lp_.get());
    for (auto restart : {glp_std_basis, glp_cpx_basis}) {
      restart(lp_.get());
      if (solved())
        return glp_get_obj_val(lp_.get());
    }
    throw std::runtime_error("the exact simplex found no optimum");
  }

private:
  std::unique_ptr<glp_prob, void (*)(glp_prob *)> lp_{glp_create_prob(),
                                                      glp_delete_prob};
};

// Adds variable v's function; returns for each row the column of its value.
std::vector<int> addFunction(ExactLp &lp, const Problem &problem, int v) {
  // The column's distinct values, in the order in which the function may not fall: ascending for
  // direction 1, otherwise descending. v counts from 1 because y is at index 0 of a row.
  std::vector<float> B;
  for (const auto &row : problem.rows)
    B.push_back(row[v]);
  std::ranges::sort(B);
  B.erase(std::unique(B.begin(), B.end()), B.end());
  if (problem.directions[v - 1] != 1)
    std::ranges::reverse(B);

  // f[i] is the function's value at B[i], and step[i - 1] its rise from B[i - 1], at least 0,
  // which makes the function monotone.
  std::vector<int> f{lp.addColumn(GLP_FR)}, step;
  for (std::size_t i = 1; i < B.size(); ++i) {
    f.push_back(lp.addColumn(GLP_FR));
    step.push_back(lp.addColumn(GLP_LO));
    lp.addRow({{f[i], 1}, {f[i - 1], -1}, {step.back(), -1}}, GLP_FX);
  }
  if (problem.beta > 0.0f && B.size() >= 3) {
    const int rise = lp.addColumn(GLP_FR);
    lp.addRow({{f.back(), 1}, {f.front(), -1}, {rise, -1}}, GLP_FX);
    // Positions from 0 to 1, for descending values too, as both differences are then negative: 1,
    // 3, 7 gives 0, 1/3, 1. Single precision keeps the coefficients within reach of wholeFactor.
    std::vector<float> P;
    for (float b : B)
      P.push_back((b - B.front()) / (B.back() - B.front()));
    for (std::size_t i = 1; i + 1 < B.size(); ++i) {
      const float d1 = P[i] - P[i - 1], d2 = P[i + 1] - P[i];
      const float c = problem.beta * d1 * d1 * d2;
      // Together the two rows say |d1 * step[i] - d2 * step[i - 1]| <= c * rise. Divided by d1 *
      // d2, the slope may change at B[i] by at most beta * d1 * rise.
      lp.addRow({{step[i], d1}, {step[i - 1], -d2}, {rise, -c}}, GLP_UP);
      lp.addRow({{step[i], d1}, {step[i - 1], -d2}, {rise, c}}, GLP_LO);
    }
  }

  std::vector<int> columns;
  for (const auto &row : problem.rows)
    columns.push_back(f[std::ranges::find(B, row[v]) - B.begin()]);
  return columns;
}

} // namespace

double exactOptimum(const Problem &problem) {
  const int n = static_cast<int>(problem.rows.size());
  // Makes every y whole: 0.5 and 0.25 become 2 and 1 with factor 4. The other rows have right side
  // 0, so the optimum grows by the same factor and is divided by it at the end.
  double factor = 1.0;
  for (const auto &row : problem.rows)
    factor = std::max(factor, wholeFactor(row[0]));

  ExactLp lp;
  std::vector<std::vector<int>> functions;
  for (std::size_t v = 1; v <= problem.directions.size(); ++v)
    functions.push_back(addFunction(lp, problem, static_cast<int>(v)));
  std::vector<int> shifts;
  for (int r = 0; r < n; ++r) {
    shifts.push_back(lp.addColumn(GLP_FX));
    // The two columns of cost 1 take the deviation's positive and negative part, so their sum at
    // the optimum is its absolute value.
    std::vector<ExactLp::Term> terms{{lp.addColumn(GLP_LO, 1.0), 1},
                                     {lp.addColumn(GLP_LO, 1.0), -1},
                                     {shifts[r], -1}};
    for (const std::vector<int> &columns : functions)
      terms.push_back({columns[r], 1});
    lp.addRow(terms, GLP_FX, problem.rows[r][0] * factor);
  }

  std::vector<char> excused(n);
  // Starting with the ones in front, prev_permutation visits each choice once: for n = 3 and p =
  // 1, 100, 010, 001. An optimum of 0 ends the search, as no sum of absolute deviations is
  // smaller.
  std::fill_n(excused.begin(), problem.p, 1);
  double best = std::numeric_limits<double>::infinity();
  do {
    for (int r = 0; r < n; ++r)
      lp.bound(shifts[r], excused[r] ? GLP_DB : GLP_FX,
               excused[r] ? 1000.0 * factor : 0.0);
    best = std::min(best, lp.minimum() / factor);
  } while (best > 0.0 && std::prev_permutation(excused.begin(), excused.end()));
  return best;
}

double promisedAccuracy(const Problem &problem, double optimum) {
  std::vector<double> y;
  for (const auto &row : problem.rows)
    y.push_back(row[0]);
  // The lower middle for an even count. The position stays valid for the second selection: y of 1,
  // 2, 10 has median 2, distances 1, 0, 8 and typical distance 1.
  const auto middle = y.begin() + (y.size() - 1) / 2;
  std::ranges::nth_element(y, middle);
  const double median = *middle;
  for (double &value : y)
    value = std::fabs(value - median);
  std::ranges::nth_element(y, middle);
  return std::max(1e-6 * optimum, 1e-9 * *middle);
}
