// The LP writer: exact text of a small model, names made unique in the file,
// failures of writing a file, and files read back by glpsol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/model.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using kit::Model;
using kit::Sense;
using kit::Term;
using kit::VarKind;

// prefix, the number, suffix ("e12_1").
std::string label(const char *prefix, int number, const char *suffix = "") {
  std::string text(prefix);
  text.append(std::to_string(number));
  text.append(suffix);
  return text;
}

// Names go into a sorted set, so comparisons don't depend on the order in which the directory is
// listed. Hidden files and subdirectories are included, which lets the tests notice a temporary
// file under any name.
std::set<std::string> entries(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// The variable indices in the terms must come from earlier addVariable calls on the same model,
// since addConstraint rejects an unknown index.
void addRow(Model &model, const std::string &name, std::vector<Term> terms,
            Sense sense, double rhs) {
  model.addConstraint({name, sense, rhs}, terms);
}

// Compares the whole text, so spacing, line breaks and section order are all fixed. Costs of 1 and
// -1 appear as bare signs, the -0.0 cost of w leaves no objective term, and x and v get no Bounds
// line because being nonnegative is the format's default.
TEST(LpWriter, SmallModelText) {
  Model m;
  const int x = m.addVariable({"x", VarKind::NonNegative, 1});
  const int y = m.addVariable({"y", VarKind::Free, -1});
  const int z = m.addVariable({"z", VarKind::Binary, 2.5});
  const int w = m.addVariable({"w", VarKind::Free, -0.0});
  const int v = m.addVariable({"v", VarKind::NonNegative, 0.1});
  // The float 0.1f widens to a double slightly above 0.1, and the text must carry enough digits to
  // read back as that same double.
  addRow(m, "c1", {{x, 1}, {y, 1}, {z, -2.5}}, Sense::GreaterEqual, 0.1f);
  addRow(m, "c2", {{w, -1}, {v, 3}}, Sense::LessEqual, 1e-7);
  addRow(m, "c3", {{y, 2}, {v, -0.5}}, Sense::Equal, -3);
  // The two y terms cancel, so the stored row is empty. The file still needs an expression there,
  // hence the expected "0 x", and the negative zero on the right is written as plain 0.
  addRow(m, "c4", {{y, 1}, {y, -1}}, Sense::GreaterEqual, -0.0);
  // The first four terms fill 75 characters. Adding " + 1.6666666666666667 v" would make 98, so
  // that term moves to a continuation line.
  addRow(m, "c5",
         {{x, 1 / 3.0}, {y, 2 / 3.0}, {z, 1}, {w, 4 / 3.0}, {v, 5 / 3.0}},
         Sense::LessEqual, 1e300);

  const std::string expected = "Minimize\n"
                               " obj: x - y + 2.5 z + 0.1 v\n"
                               "Subject To\n"
                               " c1: x + y - 2.5 z >= 0.10000000149011612\n"
                               " c2: - w + 3 v <= 1e-07\n"
                               " c3: 2 y - 0.5 v = -3\n"
                               " c4: 0 x >= 0\n"
                               " c5: 0.3333333333333333 x"
                               " + 0.6666666666666666 y + z"
                               " + 1.3333333333333333 w\n"
                               " + 1.6666666666666667 v <= 1e+300\n"
                               "Bounds\n"
                               " y free\n"
                               " w free\n"
                               "Binaries\n"
                               " z\n"
                               "End\n";
  EXPECT_EQ(lpText(m), expected);
}

TEST(LpWriter, LongExpressionsAreBrokenIntoShortLines) {
  Model m;
  std::vector<Term> row;
  for (int j = 0; j < 40000; ++j) {
    // Every cost is negative, running from -1/3 towards zero, so each objective term shows a minus
    // sign, even the first. The row coefficients below are positive, so the row's first term shows
    // no sign.
    const int var =
        m.addVariable({label("e", j + 1, "_2"), VarKind::Free, -1.0 / (j + 3)});
    row.push_back({var, 1.0 + j});
  }
  addRow(m, "c1", row, Sense::GreaterEqual, 0.5);
  const std::string text = lpText(m);

  std::istringstream lines(text);
  std::string line;
  std::size_t count = 0, longest = 0, objectiveTerms = 0, rowTerms = 0;
  bool inObjective = false;
  while (std::getline(lines, line)) {
    ++count;
    longest = std::max(longest, line.size());
    if (line == "Minimize")
      inObjective = true;
    else if (line == "Subject To")
      inObjective = false;
    // Every term begins with a sign between blanks, but for a positive first
    // term of an expression.
    std::size_t signs = 0;
    // Writing the bound as i + 2 < size avoids the unsigned wraparound that size - 2 would give on
    // a very short line. The sign in an exponent such as 1e-05 has no blanks around it and isn't
    // counted.
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
      signs += line[i] == ' ' && (line[i + 1] == '+' || line[i + 1] == '-') &&
               line[i + 2] == ' ';
    (inObjective ? objectiveTerms : rowTerms) += signs;
  }
  EXPECT_LE(longest, 80u);
  EXPECT_GT(count, 2000u);
  EXPECT_EQ(objectiveTerms, 40000u);
  // One less than the number of terms, because the row begins with the unsigned coefficient 1.
  EXPECT_EQ(rowTerms, 40000u - 1);
}

TEST(LpWriter, NamesAreMadeUniqueInTheFileOnly) {
  Model m;
  std::vector<Term> all;
  // Four separate variables are created although three share a name, so the row keeps four terms
  // and nothing is merged.
  for (const char *name : {"f111", "f111", "f12", "f111"})
    all.push_back({m.addVariable({name, VarKind::Free}), 1});
  addRow(m, "c1", all, Sense::LessEqual, 1);

  const std::string text = lpText(m);
  // The suffix counts the uses of one name: the second f111 becomes f111~2 and the third f111~3,
  // with f12 in between untouched. The constraint and the Bounds section must agree on the new
  // names, or a reader would see different variables.
  EXPECT_NE(text.find("\n c1: f111 + f111~2 + f12 + f111~3 <= 1\nBounds\n"
                      " f111 free\n f111~2 free\n f12 free\n f111~3 free\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(m.variable(1).name, "f111");
}

TEST(LpWriter, NumbersThatCannotBeWrittenThrow) {
  // The model itself must accept these coefficients, because addRow runs outside EXPECT_THROW.
  // Only turning them into text may fail.
  for (double coef : {std::nan(""), HUGE_VAL}) {
    Model m;
    addRow(m, "c1", {{m.addVariable({"x", VarKind::Free}), coef}},
           Sense::LessEqual, 1);
    EXPECT_THROW(lpText(m), kit::Error) << coef;
  }
}

// Row r, counted from 0, reads (1 + r) x - y >= 0.25 r, so the third is 3 x - y >= 0.5. The row
// count sets the size of the file.
Model smallModel(int rows) {
  Model m;
  const int x = m.addVariable({"x", VarKind::NonNegative, 1});
  const int y = m.addVariable({"y", VarKind::Free});
  for (int r = 0; r < rows; ++r)
    addRow(m, label("c", r + 1), {{x, 1.0 + r}, {y, -1}}, Sense::GreaterEqual,
           r * 0.25);
  return m;
}

TEST(LpFile, WritesThroughATemporaryFileRenamedIntoPlace) {
  TempDir dir;
  const fs::path path = dir.path() / "QVNA.lp";
  {
    // The inner block closes the stream, so the old text is on disk before the writer runs.
    std::ofstream old(path);
    old << "an older, longer file that must be replaced entirely\n";
  }
  const Model m = smallModel(3);
  kit::writeLpFile(m, path.string());
  EXPECT_EQ(readFile(path), lpText(m));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"QVNA.lp"});

  // The file gets the mode of any newly created file, not the private mode
  // of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // With the common mask 022 this is 0644, whereas a file made by mkstemp would have 0600. The
  // mask can only be read by setting it, which is why it is cleared and put back just above.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(LpFile, FailuresThrowNameTheFileAndLeaveNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path() / "plain";
  { std::ofstream(file) << "x"; }
  // A directory already holds the target's name, so a regular file can't be renamed over it.
  fs::create_directory(dir.path() / "QVNA.lp");
  struct Case {
    const char *what;
    fs::path target;
    // The errno value whose strerror text the exception message has to contain.
    int error;
  };
  // Ordinary permissions do not stop root; these paths fail for anybody.
  const Case cases[] = {
      {"missing directory", dir.path() / "missing" / "QVNA.lp", ENOENT},
      {"parent is a file", file / "QVNA.lp", ENOTDIR},
      {"target is a directory", dir.path() / "QVNA.lp", EISDIR},
  };
  // Taken after the setup, so it holds "plain" and the directory "QVNA.lp". Any extra entry after
  // a failed write is a leftover.
  const std::set<std::string> before = entries(dir.path());
  const Model m = smallModel(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      kit::writeLpFile(m, c.target.string());
      ADD_FAILURE() << "no exception";
    } catch (const kit::Error &e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.target.string()), std::string::npos) << text;
      EXPECT_NE(text.find(std::strerror(c.error)), std::string::npos) << text;
    }
    EXPECT_EQ(entries(dir.path()), before);
  }
}

TEST(LpFile, WriteErrorMidwayKeepsTheOldFile) {
  // A file size limit makes write() fail part way, as a full disk would.
  TempDir dir;
  const fs::path path = dir.path() / "QVNA.lp";
  { std::ofstream(path) << "previous model\n"; }
  // Each row takes at least 16 bytes, so 2000 rows far exceed the 4096 byte limit set below.
  const Model m = smallModel(2000);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal ignored,
  // write() returns EFBIG instead.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft one again.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    kit::writeLpFile(m, path.string());
  } catch (const kit::Error &e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  // The checks come after the limit is restored, since it applies to all files the process writes.
  // If nothing was thrown, the message is empty and this check fails.
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
  EXPECT_EQ(readFile(path), "previous model\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"QVNA.lp"});
}

// ---------------------------------------------------------------------------
// Read-back by an independent reader and solver.

struct GlpsolResult {
  bool optimal = false;
  double objective = 0;
};

// Solves an LP file with glpsol; its solution goes to a temporary file
// (never to a device).
std::optional<GlpsolResult> glpsol(const fs::path &lp, const fs::path &dir) {
  const fs::path solution = dir / "glpsol.sol";
  const fs::path log = dir / "glpsol.log";
  // The single quotes keep paths with blanks together as one shell argument. The console output is
  // kept in the log for expectOptimum to show on failure.
  const std::string command = std::string("'") + GLPSOL_PATH + "' --lp '" +
                              lp.string() + "' -w '" + solution.string() +
                              "' > '" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0)
    return std::nullopt;
  std::ifstream in(solution);
  std::string line;
  GlpsolResult result;
  while (std::getline(in, line)) {
    // Matches both "OPTIMAL" for a linear model and "INTEGER OPTIMAL" for one with binaries.
    if (line.rfind("c Status:", 0) == 0)
      result.optimal = line.find("OPTIMAL") != std::string::npos;
    if (line.rfind("s ", 0) == 0) // the last field is the objective value
      result.objective = std::stod(line.substr(line.find_last_of(' ') + 1));
  }
  return result;
}

class ReadBack : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string path = GLPSOL_PATH;
    // CMake's find_program leaves a value ending in NOTFOUND when the search fails, so both that
    // and an empty path mean skipping.
    if (path.empty() || path.ends_with("NOTFOUND"))
      GTEST_SKIP() << "glpsol not found";
  }
  void expectOptimum(const Model &model, double optimum) {
    const fs::path path = dir_.path() / "model.lp";
    kit::writeLpFile(model, path.string());
    const auto other = glpsol(path, dir_.path());
    ASSERT_TRUE(other.has_value()) << readFile(dir_.path() / "glpsol.log");
    ASSERT_TRUE(other->optimal);
    EXPECT_NEAR(other->objective, optimum, 1e-12);
  }
  TempDir dir_;
};

TEST_F(ReadBack, SmallModelOfEveryKindOfVariable) {
  // y = -2 needs y free, x = 0 needs x bounded, and z = 0.5 would give -0.5.
  Model m;
  // The equation c2 gives y = x - 2, so the cost is 5x + 3z - 2. Choosing z = 1 allows x = 0 and
  // costs 1, while z = 0 forces x = 1 and costs 3.
  const int x = m.addVariable({"x", VarKind::NonNegative, 4});
  const int y = m.addVariable({"y", VarKind::Free, 1});
  const int z = m.addVariable({"z", VarKind::Binary, 3});
  addRow(m, "c1", {{x, 1}, {z, 2}}, Sense::GreaterEqual, 1);
  addRow(m, "c2", {{x, 1}, {y, -1}}, Sense::Equal, 2);
  // This row cancels to nothing, which checks that glpsol accepts the "0 x" form.
  addRow(m, "c3", {{z, 1}, {z, -1}}, Sense::LessEqual, 0);
  expectOptimum(m, 1.0);
}

TEST_F(ReadBack, RepeatedNamesStayDistinctVariables) {
  // Were the two "a" one variable, the optimum would be 1.5, not 1.
  Model m;
  // Meeting c1 with the cheaper a1 = 1 costs 1. As one variable the cost would be 3a with 2a >= 1,
  // hence 1.5.
  const int a1 = m.addVariable({"a", VarKind::NonNegative, 1});
  const int a2 = m.addVariable({"a", VarKind::NonNegative, 2});
  addRow(m, "c1", {{a1, 1}, {a2, 1}}, Sense::GreaterEqual, 1);
  addRow(m, "c2", {{a2, 1}}, Sense::LessEqual, 5);
  expectOptimum(m, 1.0);
}

} // namespace
