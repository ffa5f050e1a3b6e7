/*
 * Checks that parseDataText turns text into a table of floats, and that readDataFile does the same
 * for a file on disk. A table row has 2m cells: the row number from 1, the m numbers, then m - 1
 * ones. Expected tables come from pointTable and are compared by expectTable, while random texts
 * are compared with the table that originalReader builds. Malformed texts are held to their exact
 * message and an empty table. The tests on files work in a temporary directory that the
 * DataFileTest fixture makes and removes around each of them.
 */
#include "fit/datafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Compares the bytes because == would take -0.0 and 0.0 for equal, and the parser has to keep the
// sign of a zero.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The point table expected for rows of numbers: id, the numbers, 1.0 ranks.
std::vector<float> pointTable(const std::vector<std::vector<float>> &rows) {
  std::vector<float> cells;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    cells.push_back(static_cast<float>(r + 1));
    cells.insert(cells.end(), rows[r].begin(), rows[r].end());
    // With m = 3, a second row {4, 5, 6} becomes 2 4 5 6 1 1. A row needs at least one number,
    // since size() - 1 is unsigned and would wrap round for an empty one.
    cells.insert(cells.end(), rows[r].size() - 1, 1.0f);
  }
  return cells;
}

// A failed ASSERT leaves only this helper, so a test that loops over cases still goes on to the
// next one. The size is asserted before the loop because the loop indexes both vectors.
void expectTable(const ReadResult &got, int rows, int m,
                 const std::vector<float> &cells) {
  ASSERT_EQ(got.status, ReadStatus::Ok) << got.message;
  EXPECT_EQ(got.table.rows, rows);
  EXPECT_EQ(got.table.m, m);
  ASSERT_EQ(got.table.cells.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_TRUE(sameBits(got.table.cells[i], cells[i]))
        << "cell " << i << ": " << got.table.cells[i] << " vs " << cells[i];
}

// numbersLine(2, 3) gives "2.5 3.5 4.5", with no line end; the caller adds it.
std::string numbersLine(int first, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      line += ' ';
    line += std::to_string(first + i);
    line += ".5";
  }
  return line;
}

// The values that numbersLine writes for the same arguments. Halves of this size are exact in a
// float, so the bitwise comparison holds without rounding.
std::vector<float> numbersRow(int first, int count) {
  std::vector<float> row;
  for (int i = 0; i < count; ++i)
    row.push_back(static_cast<float>(first + i) + 0.5f);
  return row;
}

// The first line that is not blank sets m, the count of such lines sets the rows, and the numbers
// then fill the rows in order wherever the lines break. "1 2\n3\n4 5 6\n" has m = 2 and three
// lines, so its six numbers make the rows 1 2, 3 4 and 5 6.
TEST(ParseDataText, FileLayouts) {
  const auto two = pointTable({{1, 2, 3}, {4, 5, 6}});
  struct Case {
    const char *what;
    std::string text;
    int rows;
    int m;
    // Among the number formats, 1e-40 stays a subnormal float and 1e-50 becomes 0, so a value too
    // small is accepted while one too large is an error.
    std::vector<float> cells;
  } cases[] = {
      {"two ended lines", "1 2 3\n4 5 6\n", 2, 3, two},
      {"no last line end", "1 2 3\n4 5 6", 2, 3, two},
      {"empty and blank lines", "\n  \n1 2 3\n\n\t \r\n4 5 6\n\n \n", 2, 3,
       two},
      {"blanks around and between", "  1   2  3  \n 4 5    6\n", 2, 3, two},
      {"tabs", "1\t2\t3\n4\t5\t6\n", 2, 3, two},
      {"CRLF", "1 2 3\r\n4 5 6\r\n", 2, 3, two},
      {"CRLF after trailing blanks", "1 2 3 \r\n4 5 6 \r\n", 2, 3, two},
      {"vertical tab and form feed", "1\v2\f3\n4 5 6\n", 2, 3, two},
      {"short line takes from the next", "1 2\n3\n4 5 6\n", 3, 2,
       pointTable({{1, 2}, {3, 4}, {5, 6}})},
      {"surplus feeds the next row", "1 2 3\n4 5 6 7\n8 9\n", 3, 3,
       pointTable({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
      {"one value per line", "5\n-6\n7e1\n", 3, 1,
       pointTable({{5}, {-6}, {70}})},
      {"one number, no line end", "42", 1, 1, pointTable({{42}})},
      {"number formats", "+1.5 -.5 5. 1E3 2e-3 -0 0.0 1e-40 3.4e38 1e-50\n", 1,
       10,
       pointTable(
           {{1.5f, -0.5f, 5, 1000, 0.002f, -0.0f, 0, 1e-40f, 3.4e38f, 0}})},
      {"long lines",
       numbersLine(0, 1500) + "\n" + numbersLine(1500, 1500) + "\n", 2, 1500,
       pointTable({numbersRow(0, 1500), numbersRow(1500, 1500)})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expectTable(parseDataText(c.text, "data.txt"), c.rows, c.m, c.cells);
  }
}

TEST(ParseDataText, OneLongLineFeedsManyShortOnes) {
  // m = 2; the second line carries 1000 numbers, and the 998 lines after it
  // one each, so the numbers fill 1000 rows exactly.
  std::string text = "0 1\n" + numbersLine(2, 1000) + "\n";
  // Goes on where the long line stopped, at 1001.5, so from the third number on the number at
  // index k is k + 0.5.
  for (int i = 0; i < 998; ++i)
    text += std::to_string(1002 + i) + ".5\n";
  ReadResult got = parseDataText(text, "data.txt");
  ASSERT_EQ(got.status, ReadStatus::Ok) << got.message;
  ASSERT_EQ(got.table.rows, 1000);
  ASSERT_EQ(got.table.m, 2);
  for (int r = 0; r < 1000; ++r) {
    // Four cells a row, which is 2m for m = 2.
    const float *row = got.table.cells.data() + 4 * r;
    // Row r holds the numbers at index 2r and 2r + 1, so r = 3 has 6.5 and 7.5. Row 0 differs
    // because the first line is written without the halves.
    const float first = r == 0 ? 0.0f : 2.0f * r + 0.5f;
    const float second = r == 0 ? 1.0f : 2.0f * r + 1.5f;
    ASSERT_EQ(row[0], r + 1.0f);
    ASSERT_EQ(row[1], first) << "row " << r;
    ASSERT_EQ(row[2], second) << "row " << r;
    ASSERT_EQ(row[3], 1.0f);
  }
}

TEST(ParseDataText, MalformedFilesGetOneLineMessages) {
  struct Case {
    // A std::string can hold the NUL byte of one case, which passes its length of 7 because
    // construction from a plain literal would stop at the NUL.
    std::string text;
    // Bytes that cannot be printed appear as \xNN, and the word of 101 characters is cut to 40 and
    // "...". The 1 with 39 zeros is exactly 40 characters long and appears whole.
    std::string message;
  } cases[] = {
      {"1 2 3\n4 5\n6 7\n", "data.txt: 7 numbers do not fill 3 rows of 3 "
                            "values (9 needed); line 2 holds 2 numbers"},
      {"\n1 2\n3\n4 5 6\n7", "data.txt: 7 numbers do not fill 4 rows of 2 "
                             "values (8 needed); line 3 holds 1 number"},
      {"\xEF\xBB\xBF"
       "1 2\n",
       "data.txt line 1: \"\\xEF\\xBB\\xBF1\" is not a number"},
      {"1 2 3\n4 5 6 7\n", "data.txt: 7 numbers do not fill 2 rows of 3 values "
                           "(6 needed); line 2 holds 4 numbers"},
      {"1\n2 3\n", "data.txt: 3 numbers do not fill 2 rows of 1 value (2 "
                   "needed); line 2 holds 2 numbers"},
      {"1 2\n3 4\n5 6\n\n7 abc\n", "data.txt line 5: \"abc\" is not a number"},
      {"y x1 x2\n1 2 3\n", "data.txt line 1: \"y\" is not a number"},
      {"1 2\n3 1.5abc\n", "data.txt line 2: \"1.5abc\" is not a number"},
      {"1 2\r\n3 4x\r\n", "data.txt line 2: \"4x\" is not a number"},
      {"1 inf\n", "data.txt line 1: \"inf\" is not a number"},
      {"1 -infinity\n", "data.txt line 1: \"-infinity\" is not a number"},
      {"1 nan\n", "data.txt line 1: \"nan\" is not a number"},
      {"1 0x10\n", "data.txt line 1: \"0x10\" is not a number"},
      {"1 1e\n", "data.txt line 1: \"1e\" is not a number"},
      {"1 1e+\n", "data.txt line 1: \"1e+\" is not a number"},
      {"1 .\n", "data.txt line 1: \".\" is not a number"},
      {"1 -\n", "data.txt line 1: \"-\" is not a number"},
      {"1 +-1\n", "data.txt line 1: \"+-1\" is not a number"},
      {"1 e5\n", "data.txt line 1: \"e5\" is not a number"},
      {"1 1,5\n", "data.txt line 1: \"1,5\" is not a number"},
      {"1 1.2.3\n", "data.txt line 1: \"1.2.3\" is not a number"},
      {std::string("1 2\x1b[31m\n"),
       "data.txt line 1: \"2\\x1B[31m\" is not a number"},
      {std::string("1 2\0 3\n", 7),
       "data.txt line 1: \"2\\x00\" is not a number"},
      {"1 2\n" + std::string(100, '7') + "x\n",
       "data.txt line 2: \"" + std::string(40, '7') + "...\" is not a number"},
      {"1 2\n3 1e40\n", "data.txt line 2: 1e40 is outside single-precision "
                        "range"},
      {"1 -3.5e38\n", "data.txt line 1: -3.5e38 is outside single-precision "
                      "range"},
      {"1 1" + std::string(39, '0') + "\n",
       "data.txt line 1: 1" + std::string(39, '0') +
           " is outside single-precision range"},
      {"", "data.txt holds no numbers"},
      {"\n \n\t\r\n\n", "data.txt holds no numbers"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    ReadResult got = parseDataText(c.text, "data.txt");
    EXPECT_EQ(got.status, ReadStatus::Malformed);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.message.find('\n'), std::string::npos);
    // A rejected text leaves no partly filled table behind.
    EXPECT_EQ(got.table.rows, 0);
    EXPECT_TRUE(got.table.cells.empty());
  }
}

TEST(ParseDataText, MessagesNameTheFileGiven) {
  ReadResult got = parseDataText("1 2\n3\n", "/tmp/some dir/in.dat");
  EXPECT_EQ(got.message, "/tmp/some dir/in.dat: 3 numbers do not fill 2 rows "
                         "of 2 values (4 needed); line 2 holds 1 number");
}

// The reader as first built: m from the blank-separated tokens of the first
// line, R from the line ends, then numbers read ahead with formatted input
// and stored while the stream is not at its end.
DataTable originalReader(const std::string &text) {
  DataTable table;
  std::istringstream lines(text);
  char buffer[100];
  lines.getline(buffer, 100);
  bool inToken = false;
  for (const char *p = buffer; *p; ++p) {
    // Counts a token where it begins, so runs of blanks and a trailing blank add nothing. Only ' '
    // separates here, so texts given to this reader must not use tabs.
    if (*p != ' ' && !inToken)
      ++table.m;
    inToken = *p != ' ';
  }
  // The first line is already taken, but the empty read after the last line end is counted, which
  // evens out: "1 2\n3 4\n" gives 2 rows. Lines must stay under 80 characters, or getline fails
  // without reaching the end and the loop does not finish.
  while (!lines.eof()) {
    lines.getline(buffer, 80);
    ++table.rows;
  }
  const int W = 2 * table.m;
  // The filler marks cells that no number reached.
  table.cells.assign(static_cast<std::size_t>(table.rows) * W, -777.0f);
  std::istringstream numbers(text);
  float ahead;
  numbers >> ahead;
  for (int r = 0; r < table.rows; ++r)
    for (int c = 0; c < W; ++c) {
      float &cell = table.cells[static_cast<std::size_t>(r) * W + c];
      if (c == 0) {
        cell = static_cast<float>(r + 1);
      } else if (c <= table.m) {
        // The end is tested before the number read ahead is stored. The last number is kept
        // because a line end follows it, so reading it does not yet touch the end of the text.
        if (!numbers.eof()) {
          cell = ahead;
          numbers >> ahead;
        }
      } else {
        cell = 1.0f;
      }
    }
  return table;
}

// Random well-formed files (one row per line, every line ended, numbers in
// assorted notations separated by blanks) read exactly as the original
// reader reads them.
TEST(ParseDataText, WellFormedFilesReadAsTheOriginalReaderReadsThem) {
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto number = [&]() -> std::string {
    char text[64];
    // The scale runs from 1 to 1e11, so x fits in a long long for the integer notation.
    const double x = unit(gen) * std::pow(10.0, static_cast<int>(gen() % 12));
    switch (gen() % 8) {
    case 0:
      return std::to_string(static_cast<long long>(x));
    case 1:
      std::snprintf(text, sizeof text, "%.9g", x);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%.3e", x);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%+.4f", x);
      break;
    case 4:
      // Magnitudes up to 1e-38 lie below the smallest normal float, which exercises subnormal
      // values.
      std::snprintf(text, sizeof text, "%.12E", unit(gen) * 1e-38);
      break;
    case 5:
      return gen() % 2 ? "-0" : "0.";
    case 6:
      // 3.4e38 is just below the largest float, so no generated number is out of range.
      std::snprintf(text, sizeof text, "%.17g", unit(gen) * 3.4e38);
      break;
    default:
      std::snprintf(text, sizeof text, "%.20f", unit(gen));
      break;
    }
    return text;
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int m = 1 + static_cast<int>(gen() % 3);
    const int rows = static_cast<int>(gen() % 8) + 1;
    std::string text;
    for (int r = 0; r < rows; ++r) {
      std::string line;
      // Three numbers of at most 24 characters with their blanks stay under the 80 that
      // originalReader can take.
      for (int c = 0; c < m; ++c)
        line += (c ? std::string(1 + gen() % 2, ' ') : "") + number();
      if (gen() % 3 == 0)
        line += " ";
      text += line + "\n";
    }
    SCOPED_TRACE(text);
    const DataTable expected = originalReader(text);
    const ReadResult got = parseDataText(text, "data.txt");
    ASSERT_EQ(got.status, ReadStatus::Ok) << got.message;
    ASSERT_EQ(got.table.rows, expected.rows);
    ASSERT_EQ(got.table.m, expected.m);
    ASSERT_EQ(got.table.cells.size(), expected.cells.size());
    for (std::size_t i = 0; i < expected.cells.size(); ++i)
      ASSERT_TRUE(sameBits(got.table.cells[i], expected.cells[i]))
          << "cell " << i;
  }
}

class DataFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep runs at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("datafile_test_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string &name, const std::string &text) {
    const fs::path path = dir_ / name;
    // Binary mode keeps "\r\n" as given. The temporary stream closes at the end of the statement,
    // so the text is on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(DataFileTest, ReadsAFile) {
  const std::string path = write("data.txt", "1 2 3\r\n4 5 6");
  ReadResult got = readDataFile(path);
  expectTable(got, 2, 3, pointTable({{1, 2, 3}, {4, 5, 6}}));
}

TEST_F(DataFileTest, ReadsALargeFileWhole) {
  // Larger than any one read, so the text arrives in several pieces.
  std::string text;
  // Row 8 reads "8 1.25 -8e-2 24".
  for (int r = 0; r < 30000; ++r)
    text += std::to_string(r) + " " + std::to_string(r % 7) + ".25 -" +
            std::to_string(r % 13) + "e-2 " + std::to_string(r * 3) + "\n";
  const std::string path = write("big.txt", text);
  ReadResult got = readDataFile(path);
  ASSERT_EQ(got.status, ReadStatus::Ok) << got.message;
  ASSERT_EQ(got.table.rows, 30000);
  ASSERT_EQ(got.table.m, 4);
  ReadResult direct = parseDataText(text, path);
  // Both tables come from the same text, so a number split between two pieces would show up here.
  EXPECT_EQ(got.table.cells, direct.table.cells);
  // Eight cells a row for m = 4; cell 4 is the fourth number, 3 * 29999 = 89997.
  const float *last = got.table.cells.data() + 8 * 29999;
  EXPECT_EQ(last[0], 30000.0f);
  EXPECT_EQ(last[1], 29999.0f);
  EXPECT_EQ(last[4], 89997.0f);
}

TEST_F(DataFileTest, MalformedFileMessageNamesThePath) {
  const std::string path = write("bad.txt", "1 2\n3 x\n");
  ReadResult got = readDataFile(path);
  EXPECT_EQ(got.status, ReadStatus::Malformed);
  EXPECT_EQ(got.message, path + " line 2: \"x\" is not a number");
}

TEST_F(DataFileTest, MissingFileCannotBeOpened) {
  EXPECT_EQ(readDataFile((dir_ / "absent.txt").string()).status,
            ReadStatus::CannotOpen);
  EXPECT_EQ(readDataFile("").status, ReadStatus::CannotOpen);
}

// On Linux a directory can be opened for reading and fails only at the read, hence a status of its
// own.
TEST_F(DataFileTest, DirectoryOpensButCannotBeRead) {
  EXPECT_EQ(readDataFile(dir_.string()).status, ReadStatus::CannotRead);
}

} // namespace
