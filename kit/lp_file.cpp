#include "kit/lp_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ios>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/error.h"

namespace kit {

namespace {

// Words an LP reader takes as section keywords or as infinity; a model
// name equal to one of them is written under another name.
bool isReservedWord(std::string_view name) {
  static constexpr std::string_view words[] = {
      "minimize", "minimise", "minimum",  "min",     "maximize",
      "maximise", "maximum",  "max",      "subject", "such",
      "st",       "s.t.",     "st.",      "bounds",  "bound",
      "free",     "inf",      "infinity", "general", "generals",
      "gen",      "integer",  "integers", "binary",  "binaries",
      "bin",      "end",      "semi",     "semis",   "semi-continuous",
      "sos"};
  if (name.size() > 15)
    return false;
  char lower[16];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower, name.size());
  for (std::string_view w : words)
    if (folded == w)
      return true;
  return false;
}

// The names written in the file: every name as given the first time it
// occurs, a repeated name with "~2", "~3", ... appended, an empty name
// replaced by prefix + index, so that the file names every column and row
// apart. The model keeps its own names.
template <class NameOf>
std::vector<std::string> fileNames(int count, NameOf nameOf,
                                   std::string_view prefix,
                                   std::string_view reserved) {
  std::vector<std::string> names(count);
  std::unordered_set<std::string_view> used;
  used.reserve(static_cast<std::size_t>(count) * 2 + 1);
  if (!reserved.empty())
    used.insert(reserved);
  std::vector<int> pending;
  for (int i = 0; i < count; ++i) {
    const std::string &name = nameOf(i);
    if (!name.empty() && !isReservedWord(name) && used.insert(name).second)
      names[i] = name;
    else
      pending.push_back(i);
  }
  // Names kept above are views into the model; generated ones are stored in
  // `names`, whose strings stay put once assigned.
  for (int i : pending) {
    const std::string &given = nameOf(i);
    std::string base(given);
    if (given.empty()) {
      base.append(prefix);
      base.append(std::to_string(i));
    }
    std::string candidate = base;
    for (int k = 2; candidate == given || isReservedWord(candidate) ||
                    used.count(candidate) != 0;
         ++k) {
      candidate.assign(base);
      candidate.push_back('~');
      candidate.append(std::to_string(k));
    }
    names[i] = std::move(candidate);
    used.insert(names[i]);
  }
  return names;
}

class Sink {
public:
  virtual ~Sink() = default;
  virtual void write(const char *data, std::size_t size) = 0;
};

class StreamSink : public Sink {
public:
  explicit StreamSink(std::ostream &out) : out_(out) {}
  void write(const char *data, std::size_t size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_)
      throw Error("the output stream failed");
  }

private:
  std::ostream &out_;
};

class FileSink : public Sink {
public:
  explicit FileSink(int fd) : fd_(fd) {}
  void write(const char *data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        throw Error(std::strerror(errno));
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

private:
  int fd_;
};

// Builds the text in a buffer that is handed to the sink in large blocks, and
// breaks expressions into lines of moderate length.
class LpText {
public:
  explicit LpText(Sink &sink) : sink_(sink) {
    buffer_.reserve(kFlushSize + 512);
  }

  void put(std::string_view text) {
    buffer_.append(text);
    column_ += text.size();
  }
  void endLine() {
    buffer_.push_back('\n');
    column_ = 0;
    if (buffer_.size() >= kFlushSize)
      flush();
  }
  // Puts text that begins with a blank, first starting a new line when
  // the current one would grow too long.
  void add(std::string_view text) {
    if (column_ > kIndentLimit && column_ + text.size() > kLineLimit)
      endLine();
    put(text);
  }
  void flush() {
    if (!buffer_.empty())
      sink_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  static constexpr std::size_t kLineLimit = 80;
  static constexpr std::size_t kIndentLimit = 1;
  Sink &sink_;
  std::string buffer_;
  std::size_t column_ = 0;
};

// Appends the shortest text that reads back as the same double; infinities
// as the LP format's "inf".
void appendNumber(std::string &out, double value) {
  if (value == 0.0) {
    out.push_back('0'); // also for -0
    return;
  }
  if (std::isinf(value)) {
    out.append(value > 0 ? "inf" : "-inf");
    return;
  }
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void checkFinite(double value, const char *what, const std::string &name) {
  if (!std::isfinite(value))
    throw Error(std::string(what) + " of \"" + name + "\" is not finite");
}

// " + 2.5 x", " - x"; the first term of an expression without its "+".
void appendTerm(std::string &out, double coef, const std::string &name,
                bool first) {
  out.push_back(' ');
  if (coef < 0 || !first) {
    out.push_back(coef < 0 ? '-' : '+');
    out.push_back(' ');
  }
  const double size = std::fabs(coef);
  if (size != 1.0) {
    appendNumber(out, size);
    out.push_back(' ');
  }
  out.append(name);
}

void writeModel(const Model &model, Sink &sink) {
  const int n = model.numVariables();
  const int m = model.numConstraints();
  const std::vector<std::string> colNames = fileNames(
      n, [&](int j) -> const std::string & { return model.variableName(j); },
      "x", {});
  const std::vector<std::string> rowNames = fileNames(
      m, [&](int r) -> const std::string & { return model.constraintName(r); },
      "r", "obj");
  // A term needs a variable; a model without any gets one of its own, which
  // stands only with coefficient 0 and so changes nothing.
  const std::string placeholder = n > 0 ? colNames[0] : std::string("x");

  // Variables in no row and not in the objective appear with coefficient 0
  // in the objective, so that a reader keeps them with their bounds.
  std::vector<char> inRow(n, 0);
  for (int r = 0; r < m; ++r)
    for (const Term &t : model.row(r))
      inRow[t.var] = 1;

  LpText text(sink);
  std::string chunk;
  text.put("Minimize");
  text.endLine();
  text.put(" obj:");
  bool anyTerm = false;
  for (int j = 0; j < n; ++j) {
    const double c = model.objective(j);
    checkFinite(c, "the objective coefficient", colNames[j]);
    if (c == 0.0 && inRow[j])
      continue;
    chunk.clear();
    if (c == 0.0) {
      chunk.append(anyTerm ? " + 0 " : " 0 ");
      chunk.append(colNames[j]);
    } else {
      appendTerm(chunk, c, colNames[j], !anyTerm);
    }
    text.add(chunk);
    anyTerm = true;
  }
  if (!anyTerm) {
    chunk.assign(" 0 ");
    chunk.append(placeholder);
    text.add(chunk);
  }
  text.endLine();

  text.put("Subject To");
  text.endLine();
  for (int r = 0; r < m; ++r) {
    chunk.assign(" ");
    chunk.append(rowNames[r]);
    chunk.push_back(':');
    text.put(chunk);
    const auto terms = model.row(r);
    for (const Term &t : terms) {
      checkFinite(t.coef, "a coefficient in row", rowNames[r]);
      chunk.clear();
      appendTerm(chunk, t.coef, colNames[t.var], &t == terms.data());
      text.add(chunk);
    }
    if (terms.empty()) {
      chunk.assign(" 0 ");
      chunk.append(placeholder);
      text.add(chunk);
    }
    const double rhs = model.rhs(r);
    if (std::isnan(rhs))
      throw Error("the right-hand side of \"" + rowNames[r] +
                  "\" is not a number");
    switch (model.sense(r)) {
    case Sense::Equal:
      chunk.assign(" = ");
      break;
    case Sense::LessEqual:
      chunk.assign(" <= ");
      break;
    case Sense::GreaterEqual:
      chunk.assign(" >= ");
      break;
    }
    appendNumber(chunk, rhs);
    text.add(chunk);
    text.endLine();
  }
  if (m == 0) {
    // Readers want at least one constraint: one that holds everywhere.
    chunk.assign(" 0 ");
    chunk.append(placeholder);
    chunk.append(" >= 0");
    text.put(chunk);
    text.endLine();
  }

  // Default bounds are [0, +inf); a binary variable is written as such when
  // its bounds are [0, 1], otherwise as a general integer with its bounds.
  bool boundsHeader = false;
  std::vector<int> generals, binaries;
  for (int j = 0; j < n; ++j) {
    const double lo = model.lower(j), up = model.upper(j);
    if (std::isnan(lo) || std::isnan(up))
      throw Error("a bound of \"" + colNames[j] + "\" is not a number");
    const bool binary = model.kind(j) == VarKind::Binary;
    if (binary && lo == 0.0 && up == 1.0) {
      binaries.push_back(j);
      continue;
    }
    if (binary)
      generals.push_back(j);
    if (lo == 0.0 && up == infinity)
      continue;
    chunk.assign(" ");
    if (lo == -infinity && up == infinity) {
      chunk.append(colNames[j]);
      chunk.append(" free");
    } else if (lo == up) {
      chunk.append(colNames[j]);
      chunk.append(" = ");
      appendNumber(chunk, lo);
    } else if (up == infinity) {
      chunk.append(colNames[j]);
      chunk.append(" >= ");
      appendNumber(chunk, lo);
    } else {
      appendNumber(chunk, lo);
      chunk.append(" <= ");
      chunk.append(colNames[j]);
      chunk.append(" <= ");
      appendNumber(chunk, up);
    }
    if (!boundsHeader) {
      text.put("Bounds");
      text.endLine();
      boundsHeader = true;
    }
    text.put(chunk);
    text.endLine();
  }

  const auto nameList = [&](const char *header, const std::vector<int> &vars) {
    if (vars.empty())
      return;
    text.put(header);
    text.endLine();
    for (int j : vars) {
      chunk.clear();
      chunk.push_back(' ');
      chunk.append(colNames[j]);
      text.add(chunk);
    }
    text.endLine();
  };
  nameList("Generals", generals);
  nameList("Binaries", binaries);
  text.put("End");
  text.endLine();
  text.flush();
}

mode_t currentUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

} // namespace

void writeLp(const Model &model, std::ostream &out) {
  try {
    StreamSink sink(out);
    writeModel(model, sink);
  } catch (const Error &e) {
    throw Error(std::string("cannot write the LP model: ") + e.what());
  } catch (const std::bad_alloc &) {
    throw Error("cannot write the LP model: out of memory");
  } catch (const std::ios_base::failure &e) { // a stream that throws
    throw Error(std::string("cannot write the LP model: ") + e.what());
  }
}

void writeLpFile(const Model &model, const std::string &path) {
  const std::string prefix = "cannot write \"" + path + "\": ";
  std::vector<char> temp(path.begin(), path.end());
  for (char c : std::string_view(".XXXXXX"))
    temp.push_back(c);
  temp.push_back('\0');

  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    throw Error(prefix + std::strerror(errno));
  try {
    try {
      FileSink sink(fd);
      writeModel(model, sink);
      // mkstemp makes the file private; give it the mode a new file gets.
      if (::fchmod(fd, 0666 & ~currentUmask()) != 0)
        throw Error(std::strerror(errno));
      const int closed = ::close(fd);
      fd = -1;
      if (closed != 0)
        throw Error(std::strerror(errno));
      if (::rename(temp.data(), path.c_str()) != 0)
        throw Error(std::strerror(errno));
    } catch (const Error &e) {
      throw Error(prefix + e.what());
    } catch (const std::bad_alloc &) {
      throw Error(prefix + "out of memory");
    }
  } catch (...) {
    if (fd >= 0)
      ::close(fd);
    ::unlink(temp.data());
    throw;
  }
}

} // namespace kit
