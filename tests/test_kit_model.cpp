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
    model.addVariable(0.0, kit::infinity);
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
  std::int64_t total = 0;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    const int r = model.addConstraint(cases[c].in, Sense::LessEqual,
                                      static_cast<double>(c));
    ASSERT_EQ(r, static_cast<int>(c));
    expectTerms(rowOf(model, r), cases[c].out);
    total += static_cast<std::int64_t>(cases[c].out.size());
  }
  EXPECT_EQ(model.numTerms(), total);
  // Earlier rows are unchanged by the later ones.
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    expectTerms(rowOf(model, static_cast<int>(c)), cases[c].out);
    EXPECT_EQ(model.rhs(static_cast<int>(c)), static_cast<double>(c));
  }
}

TEST(KitModel, OutOfRangeVariableThrowsAndLeavesModelUnchanged) {
  Model model = modelWithVariables(3);
  const std::vector<Term> good = {{0, 1.0}, {2, 2.0}};
  model.addConstraint(good, Sense::Equal, 1.0);

  for (int bad : {-1, 3, 1000}) {
    SCOPED_TRACE(bad);
    // The bad index comes after a valid repeated one, so a partial merge
    // would have touched the slots already.
    const std::vector<Term> terms = {{1, 1.0}, {1, 1.0}, {bad, 1.0}};
    EXPECT_THROW(model.addConstraint(terms, Sense::LessEqual, 0.0), kit::Error);
    EXPECT_EQ(model.numConstraints(), 1);
    EXPECT_EQ(model.numTerms(), 2);
  }
  // Variable 1 must start afresh in the next row.
  const std::vector<Term> next = {{2, 1.0}, {1, 3.0}};
  model.addConstraint(next, Sense::GreaterEqual, 0.0);
  expectTerms(rowOf(model, 1), {{2, 1.0}, {1, 3.0}});

  EXPECT_THROW(model.setVariableName(3, "v"), kit::Error);
  EXPECT_THROW(model.setObjective(-1, 1.0), kit::Error);
  EXPECT_THROW(model.setConstraintName(2, "c"), kit::Error);
}

TEST(KitModel, RowCopiedFromTheModelItself) {
  // The terms live inside the model's own storage, which grows while the
  // copy is appended.
  Model model = modelWithVariables(50);
  std::vector<Term> terms;
  for (int j = 0; j < 50; ++j)
    terms.push_back({j, j + 1.0});
  model.addConstraint(terms, Sense::Equal, 1.0);
  for (int k = 0; k < 6; ++k)
    model.addConstraint(model.row(k), Sense::Equal, 1.0);
  for (int r = 0; r < model.numConstraints(); ++r)
    expectTerms(rowOf(model, r), terms);
}

TEST(KitModel, KeepsVariablesAndConstraintsInCreationOrder) {
  Model model;
  model.reserve(3, 2, 4);
  EXPECT_FALSE(model.hasBinaries());
  EXPECT_EQ(model.addVariable(-kit::infinity, kit::infinity), 0);
  EXPECT_EQ(model.addVariable(0.0, 1.0, kit::VarKind::Binary), 1);
  EXPECT_EQ(model.addVariable(-2.0, 3.5), 2);
  model.setVariableName(0, "f11");
  model.setVariableName(1, "z1");
  model.setObjective(2, 0.5);
  EXPECT_TRUE(model.hasBinaries());
  EXPECT_EQ(model.kind(0), kit::VarKind::Continuous);
  EXPECT_EQ(model.kind(1), kit::VarKind::Binary);
  EXPECT_EQ(model.lower(0), -kit::infinity);
  EXPECT_EQ(model.upper(2), 3.5);
  EXPECT_EQ(model.objective(0), 0.0);
  EXPECT_EQ(model.objective(2), 0.5);
  EXPECT_EQ(model.variableName(0), "f11");
  EXPECT_EQ(model.variableName(2), "");

  const std::vector<Term> t = {{0, 1.0}, {2, -1.0}};
  EXPECT_EQ(model.addConstraint(t, Sense::GreaterEqual, 2.0), 0);
  EXPECT_EQ(model.addConstraint(t, Sense::Equal, -1.0), 1);
  model.setConstraintName(1, "c2");
  model.setConstraintName(0, "c1");
  EXPECT_EQ(model.constraintName(0), "c1");
  EXPECT_EQ(model.constraintName(1), "c2");
  EXPECT_EQ(model.sense(0), Sense::GreaterEqual);
  EXPECT_EQ(model.sense(1), Sense::Equal);
  EXPECT_EQ(model.rhs(1), -1.0);
}

} // namespace
