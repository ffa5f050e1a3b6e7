// Feeds arbitrary bytes to the data-file parser and checks its answer against
// a plain reference reading of the same text: the same verdict, and for a
// table the same cells, bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fit/datafile.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "fuzz_reader: %s%s%s\n", what,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A number token as the reader must take it: only digits, signs, points and
// exponent letters (no inf, nan or hexadecimal), consumed whole by strtof,
// and within single-precision range.
bool readNumber(const std::string &token, float &value) {
  if (token.find_first_not_of("0123456789+-.eE") != std::string::npos)
    return false;
  char *end = nullptr;
  value = std::strtof(token.c_str(), &end);
  return end == token.c_str() + token.size() && !std::isinf(value);
}

struct Reference {
  bool ok = false;
  long long rows = 0, m = 0;
  std::vector<float> numbers; // row by row
};

// Lines end at '\n' only; a line with at least one token is a row, the first
// row fixes the number of values m, and the numbers fill the rows in file
// order, m to a row, wherever the lines break.
Reference readReference(const std::string &text) {
  Reference ref;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t lineEnd = text.find('\n', i);
    if (lineEnd == std::string::npos)
      lineEnd = text.size();
    long long tokens = 0;
    std::size_t j = i;
    while (j < lineEnd) {
      if (isBlank(text[j])) {
        ++j;
        continue;
      }
      std::size_t k = j;
      while (k < lineEnd && !isBlank(text[k]))
        ++k;
      float value;
      if (!readNumber(text.substr(j, k - j), value))
        return ref;
      ref.numbers.push_back(value);
      ++tokens;
      j = k;
    }
    if (tokens > 0 && ++ref.rows == 1)
      ref.m = tokens;
    i = lineEnd + 1;
  }
  ref.ok = ref.rows > 0 &&
           static_cast<long long>(ref.numbers.size()) == ref.rows * ref.m;
  return ref;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkTable(const DataTable &t, const Reference &ref) {
  if (t.rows < 1 || t.m < 1)
    fail("a table without rows or values");
  if (t.rows != ref.rows || t.m != ref.m)
    fail("rows or values per row differ from the text",
         std::to_string(t.rows) + " x " + std::to_string(t.m) + " instead of " +
             std::to_string(ref.rows) + " x " + std::to_string(ref.m));
  const std::size_t W = 2 * static_cast<std::size_t>(t.m);
  if (t.cells.size() != static_cast<std::size_t>(t.rows) * W)
    fail("cells.size() is not rows * 2m");
  for (std::size_t r = 0; r < static_cast<std::size_t>(t.rows); ++r) {
    const float *row = t.cells.data() + r * W;
    if (row[0] != static_cast<float>(r + 1))
      fail("row id is not the row's number", std::to_string(r + 1));
    for (std::size_t c = 1; c <= static_cast<std::size_t>(t.m); ++c) {
      if (!std::isfinite(row[c]))
        fail("a cell is not finite");
      if (!sameBits(row[c], ref.numbers[r * t.m + c - 1]))
        fail("a cell differs from the number in the text",
             "row " + std::to_string(r + 1) + " value " + std::to_string(c));
    }
    for (std::size_t c = t.m + 1; c < W; ++c)
      if (!sameBits(row[c], 1.0f))
        fail("a rank cell is not 1.0");
  }
}

void checkMessage(const std::string &message) {
  if (message.empty())
    fail("a rejected text without message");
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      fail("the message is not one printable line", message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const ReadResult result = parseDataText(text, "data.txt");
  const Reference ref = readReference(text);
  switch (result.status) {
  case ReadStatus::Ok:
    if (!ref.ok)
      fail("a text that is no table was accepted");
    checkTable(result.table, ref);
    break;
  case ReadStatus::Malformed:
    if (ref.ok)
      fail("a table was rejected", result.message);
    checkMessage(result.message);
    break;
  default:
    fail("parsing text reported a file error");
  }
  return 0;
}
