#include "fit/datafile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <string_view>

namespace {

// White space of the "C" locale; only the newline ends a line.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal grammar of formatted float input: an optional sign, digits with
// an optional point and fraction (or a point and digits), and an optional
// exponent. Anything else (inf, nan, hexadecimal, trailing characters) is not
// a number.
bool isDecimalNumber(std::string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-'))
    ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(token[i]))
    ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && isDigit(token[i]))
      ++i, ++digits;
  }
  if (digits == 0)
    return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-'))
      ++i;
    std::size_t exponentDigits = 0;
    while (i < n && isDigit(token[i]))
      ++i, ++exponentDigits;
    if (exponentDigits == 0)
      return false;
  }
  return i == n;
}

// The "C" locale, so that the decimal point is '.' whatever the process's
// locale is.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// A token as it appears in a message: bytes outside printable ASCII shown as
// \xHH, and very long tokens cut short, so that the message stays one readable
// line.
std::string quoteToken(std::string_view token) {
  constexpr std::size_t kMaxShown = 40;
  std::string shown;
  for (const unsigned char c : token.substr(0, kMaxShown)) {
    constexpr char kHex[] = "0123456789ABCDEF";
    if (c >= 0x20 && c < 0x7F)
      shown += static_cast<char>(c);
    else
      shown += {'\\', 'x', kHex[c / 16], kHex[c % 16]};
  }
  if (token.size() > kMaxShown)
    shown += "...";
  return shown;
}

ReadResult malformed(std::string message) {
  ReadResult result;
  result.status = ReadStatus::Malformed;
  result.message = std::move(message);
  return result;
}

std::string plural(long long count, const char *singular,
                   const char *pluralForm) {
  return std::to_string(count) + " " + (count == 1 ? singular : pluralForm);
}

} // namespace

ReadResult parseDataText(const std::string &text, const std::string &name) {
  // One pass over the text: every token must be a number; the lines that
  // hold a token are the rows, and the first of them fixes m.
  std::vector<float> numbers;
  numbers.reserve(text.size() / 4 + 1);
  long long rows = 0;
  long long m = 0;
  long long line = 1;
  long long tokensOnLine = 0;
  std::string firstOddLine; // the first row whose count is not m
  const auto endLine = [&] {
    if (tokensOnLine > 0 && ++rows == 1)
      m = tokensOnLine;
    if (tokensOnLine > 0 && tokensOnLine != m && firstOddLine.empty())
      firstOddLine = "line " + std::to_string(line) + " holds " +
                     plural(tokensOnLine, "number", "numbers");
    tokensOnLine = 0;
    ++line;
  };

  const char *const data = text.c_str(); // NUL-terminated: bounds strtof
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = data[i];
    if (c == '\n') {
      endLine();
      ++i;
      continue;
    }
    if (isBlank(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < size && data[end] != '\n' && !isBlank(data[end]))
      ++end;
    const std::string_view token(data + i, end - i);
    if (!isDecimalNumber(token))
      return malformed(name + " line " + std::to_string(line) + ": \"" +
                       quoteToken(token) + "\" is not a number");
    // The token is followed by white space or the terminating NUL, neither
    // of which continues a number, so strtof reads exactly the token.
    errno = 0;
    const locale_t locale = cLocale();
    const float value = locale ? strtof_l(data + i, nullptr, locale)
                               : std::strtof(data + i, nullptr);
    if (errno == ERANGE && std::isinf(value))
      return malformed(name + " line " + std::to_string(line) + ": " +
                       quoteToken(token) +
                       " is outside single-precision range");
    numbers.push_back(value); // an underflow keeps its denormal or 0
    ++tokensOnLine;
    i = end;
  }
  endLine(); // a last line without a line end

  if (rows == 0)
    return malformed(name + " holds no numbers");
  const long long count = static_cast<long long>(numbers.size());
  if (count != rows * m)
    return malformed(name + ": " + plural(count, "number does", "numbers do") +
                     " not fill " + plural(rows, "row", "rows") + " of " +
                     plural(m, "value", "values") + " (" +
                     std::to_string(rows * m) + " needed); " + firstOddLine);
  if (rows > INT_MAX || 2 * m > INT_MAX)
    return malformed(name + ": " + std::to_string(rows) + " rows of " +
                     std::to_string(m) + " values are more than a table holds");

  ReadResult result;
  DataTable &table = result.table;
  table.rows = static_cast<int>(rows);
  table.m = static_cast<int>(m);
  const std::size_t W = static_cast<std::size_t>(2 * m);
  table.cells.assign(static_cast<std::size_t>(rows) * W, 1.0f);
  const float *next = numbers.data();
  for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
    float *row = table.cells.data() + r * W;
    row[0] = static_cast<float>(r + 1);
    for (std::size_t c = 1; c <= static_cast<std::size_t>(m); ++c)
      row[c] = *next++;
  }
  return result;
}

ReadResult readDataFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    ReadResult result;
    result.status = ReadStatus::CannotOpen;
    return result;
  }
  // The whole file into one string, in growing chunks (the size of a file
  // that is not a regular one cannot be known beforehand).
  std::string text;
  std::size_t used = 0;
  std::size_t chunk = 1 << 16;
  for (;;) {
    text.resize(used + chunk);
    in.read(text.data() + used, static_cast<std::streamsize>(chunk));
    used += static_cast<std::size_t>(in.gcount());
    if (!in)
      break;
    chunk = std::min<std::size_t>(chunk * 2, std::size_t{1} << 26);
  }
  text.resize(used);
  if (in.bad()) { // e.g. a directory: it opens, but a read fails
    ReadResult result;
    result.status = ReadStatus::CannotRead;
    return result;
  }
  return parseDataText(text, path);
}
