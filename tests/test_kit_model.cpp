// The model's constraint store: merging of repeated variables, dropping of
// zero terms, index checks, and row bookkeeping across many rows.
#include <gtest/gtest.h>

#include <vector>

#include "kit/error.h"
#include "kit/model.h"

namespace {

using kit::Model;
using kit::Sense;
using kit::Term;

std::vector<Term> rowOf(const Model &model, int r) {
  const auto row = model.row(r);
  return {row.begin(), row.end()};
}

void expectTerms(const std::vector<Term> &actual,
                 const std::vector<Term> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].var, expected[i].var) << "term " << i;
    EXPECT_EQ(actual[i].coef, expected[i].coef) << "term " << i;
  }
}

Model modelWithVariables(int n) {
  Model model;
  for (int j = 0; j < n; ++j)
    model.addVariable({"x", kit::VarKind::NonNegative});
  return model;
}

TEST(KitModel, MergesRepeatedVariablesAndDropsZeroTerms) {
  struct Case {
    const char *what;
    std::vector<Term> in, out;
  };
  const std::vector<Case> cases = {
      {"sums in order of first appearance",
       {{2, 0.25}, {1, -0.25}, {1, -0.5}, {0, 0.5}, {2, -0.0625}, {0, 0.0625}},
       {{2, 0.1875}, {1, -0.75}, {0, 0.5625}}},
      {"a zero coefficient is dropped", {{3, 0.0}, {1, 2.0}}, {{1, 2.0}}},
      {"a negative zero is dropped", {{1, -0.0}, {0, 1.0}}, {{0, 1.0}}},
      {"a sum of zero is dropped", {{0, 1.5}, {1, 1.0}, {0, -1.5}}, {{1, 1.0}}},
      {"every term cancels", {{2, 1.0}, {2, -1.0}}, {}},
      {"no terms at all", {}, {}},
      {"a variable repeated after its sum hit zero",
       {{3, 1.0}, {3, -1.0}, {3, 4.0}},
       {{3, 4.0}}},
      {"distinct variables keep their order",
       {{3, 1.0}, {0, -2.0}, {2, 3.0}},
       {{3, 1.0}, {0, -2.0}, {2, 3.0}}},
  };
  // One model for all rows: a row must not see what the previous row left
  // behind in the per-variable slots.
  Model model = modelWithVariables(4);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    const int r = model.addConstraint(
        {"c", Sense::LessEqual, static_cast<double>(c)}, cases[c].in);
    ASSERT_EQ(r, static_cast<int>(c));
    expectTerms(rowOf(model, r), cases[c].out);
  }
  // Earlier rows are unchanged by the later ones.
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    expectTerms(rowOf(model, static_cast<int>(c)), cases[c].out);
    EXPECT_EQ(model.constraint(static_cast<int>(c)).rhs,
              static_cast<double>(c));
  }
}

TEST(KitModel, OutOfRangeVariableThrowsAndLeavesModelUnchanged) {
  Model model = modelWithVariables(3);
  const std::vector<Term> good = {{0, 1.0}, {2, 2.0}};
  model.addConstraint({"c", Sense::Equal, 1.0}, good);

  for (int bad : {-1, 3, 1000}) {
    SCOPED_TRACE(bad);
    // The bad index comes after a valid repeated one, so a partial merge
    // would have touched the slots already.
    const std::vector<Term> terms = {{1, 1.0}, {1, 1.0}, {bad, 1.0}};
    EXPECT_THROW(model.addConstraint({"c", Sense::LessEqual, 0.0}, terms),
                 kit::Error);
    EXPECT_EQ(model.numConstraints(), 1);
    expectTerms(rowOf(model, 0), good);
  }
  // Variable 1 must start afresh in the next row.
  const std::vector<Term> next = {{2, 1.0}, {1, 3.0}};
  model.addConstraint({"c", Sense::GreaterEqual, 0.0}, next);
  expectTerms(rowOf(model, 1), {{2, 1.0}, {1, 3.0}});
}

TEST(KitModel, KeepsVariablesAndConstraintsInCreationOrder) {
  Model model;
  EXPECT_EQ(model.addVariable({"f11", kit::VarKind::Free}), 0);
  EXPECT_EQ(model.addVariable({"z1", kit::VarKind::Binary, 0.5}), 1);
  EXPECT_EQ(model.variable(0).name, "f11");
  EXPECT_EQ(model.variable(0).cost, 0.0);
  EXPECT_EQ(model.variable(1).kind, kit::VarKind::Binary);
  EXPECT_EQ(model.variable(1).cost, 0.5);

  const std::vector<Term> t = {{0, 1.0}, {1, -1.0}};
  EXPECT_EQ(model.addConstraint({"c1", Sense::GreaterEqual, 2.0}, t), 0);
  EXPECT_EQ(model.addConstraint({"c2", Sense::Equal, -1.0}, t), 1);
  EXPECT_EQ(model.constraint(0).name, "c1");
  EXPECT_EQ(model.constraint(0).sense, Sense::GreaterEqual);
  EXPECT_EQ(model.constraint(1).name, "c2");
  EXPECT_EQ(model.constraint(1).rhs, -1.0);
}

} // namespace
