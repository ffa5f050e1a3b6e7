/*
 * Builds a model's LP text in memory and then puts it on disk in one step. lpText settles the
 * variables' names once; the section writers look them up by variable index and append to one
 * shared Lines buffer in the order that the format expects. writeLpFile has the whole text before
 * it creates a temporary file, so a model that cannot be expressed leaves the disk untouched.
 * Errors start as bare reasons and gain the path in writeLpFile.
 */
#include "kit/lp_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/error.h"

namespace kit {

namespace {

using Names = std::vector<std::string>;

// The variables' names in the file. A repeated name gets "~2", "~3", ...
// appended, so that a reader keeps the variables apart.
Names distinctNames(const Model &model) {
  Names names;
  // The keys are views of the model's own strings, which outlive this map. Names x, y, x come out
  // as x, y, x~2.
  std::unordered_map<std::string_view, int> uses(model.numVariables());
  for (int j = 0; j < model.numVariables(); ++j) {
    const std::string &name = model.variable(j).name;
    const int use = ++uses[name];
    names.push_back(use == 1 ? name : name + '~' + std::to_string(use));
  }
  return names;
}

// Text in lines of moderate length.
class Lines {
public:
  void line(std::string_view whole) {
    text_.append(whole);
    endLine();
  }
  // Appends a blank and the item, on a new line if this one is too full.
  void item(std::string_view item) {
    // The 1 counts the blank: after 75 characters an item of 4 still fits (75 + 1 + 4 = 80) and
    // one of 5 goes to a new line. An item is never split.
    if (text_.size() - lineStart_ + 1 + item.size() > kLineLimit)
      endLine();
    text_.push_back(' ');
    text_.append(item);
  }
  void endLine() {
    text_.push_back('\n');
    lineStart_ = text_.size();
  }
  // Gives the buffer away, so this has to be the last call on the object.
  std::string take() { return std::move(text_); }

private:
  static constexpr std::size_t kLineLimit = 80;
  std::string text_;
  std::size_t lineStart_ = 0;
};

// The shortest text that reads back as the same double.
std::string number(double value) {
  if (value == 0.0)
    return "0"; // also for -0
  // The longest result, such as -1.7976931348623157e+308, has 24 characters, so the conversion
  // cannot run out of room. to_chars writes no terminating zero; the string is built from its end
  // pointer instead.
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// "+ 2.5 x", "- x"; the first term of an expression without its "+".
std::string term(double coef, const std::string &name, bool first) {
  // The sign is written apart from the magnitude, so -2.5 gives "- 2.5 x" and never "+ -2.5 x". A
  // magnitude of 1 is left out.
  std::string text = coef < 0 ? "- " : first ? "" : "+ ";
  if (std::fabs(coef) != 1.0)
    text.append(number(std::fabs(coef))).push_back(' ');
  return text.append(name);
}

// The trailing blank lets the relation and the right side form one item, which no line break can
// separate.
const char *relation(Sense sense) {
  return sense == Sense::Equal       ? "= "
         : sense == Sense::LessEqual ? "<= "
                                     : ">= ";
}

std::vector<int> variablesOfKind(const Model &model, VarKind kind) {
  std::vector<int> found;
  for (int j = 0; j < model.numVariables(); ++j)
    if (model.variable(j).kind == kind)
      found.push_back(j);
  return found;
}

void writeObjective(Lines &out, const Model &model, const Names &names) {
  out.line("Minimize");
  out.item("obj:");
  // Cleared by the first term written, not by variable 0: costs 0, 3, -1 for a, b, c give "obj: 3
  // b - c".
  bool first = true;
  for (int j = 0; j < model.numVariables(); ++j)
    if (const double cost = model.variable(j).cost; cost != 0.0)
      out.item(term(cost, names[j], std::exchange(first, false)));
  out.endLine();
}

void writeConstraints(Lines &out, const Model &model, const Names &names) {
  out.line("Subject To");
  for (int r = 0; r < model.numConstraints(); ++r) {
    const Constraint &constraint = model.constraint(r);
    out.item(constraint.name + ':');
    bool first = true;
    for (const Term &t : model.row(r)) {
      // Finite terms can still overflow when addConstraint adds them up, as 1e308 + 1e308 does, so
      // the check is made on the stored sums.
      if (!std::isfinite(t.coef))
        throw Error("a coefficient in row of \"" + constraint.name +
                    "\" is not finite");
      out.item(term(t.coef, names[t.var], std::exchange(first, false)));
    }
    if (first) // every term was 0, but the format wants one
      out.item(term(0.0, names[0], true));
    out.item(relation(constraint.sense) + number(constraint.rhs));
    out.endLine();
  }
}

// A variable that is not listed here is non-negative.
void writeBounds(Lines &out, const Model &model, const Names &names) {
  const std::vector<int> free = variablesOfKind(model, VarKind::Free);
  if (free.empty())
    return;
  out.line("Bounds");
  for (int j : free) {
    out.item(names[j] + " free");
    out.endLine();
  }
}

void writeBinaries(Lines &out, const Model &model, const Names &names) {
  const std::vector<int> binaries = variablesOfKind(model, VarKind::Binary);
  if (binaries.empty())
    return;
  out.line("Binaries");
  for (int j : binaries)
    out.item(names[j]);
  out.endLine();
}

// A single write may take only part of the text, so the rest is offered again; a call interrupted
// by a signal is repeated. On false, errno still holds the reason.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written >= 0)
      text.remove_prefix(written);
    else if (errno != EINTR)
      return false;
  }
  return true;
}

mode_t newFileMode() {
  // The mask can only be read by setting it, hence the second call to put it back. A mask of 022
  // gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void replaceFile(const std::string &path, std::string_view text) {
  // Placed beside the target because rename cannot cross file systems. mkstemp fills in the X's
  // within this string.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0)
    throw Error(std::strerror(errno));
  // Holds the first failure, because later calls, unlink among them, may overwrite errno.
  int error = 0;
  // mkstemp makes the file private; give it the mode a new file gets.
  if (!writeAll(fd, text) || ::fchmod(fd, newFileMode()) != 0)
    error = errno;
  // Closing comes before the rename and happens even after a failed write: it releases the
  // descriptor, and it can itself report that data was not stored.
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    throw Error(std::strerror(error));
  }
}

} // namespace

std::string lpText(const Model &model) {
  const Names names = distinctNames(model);
  Lines out;
  writeObjective(out, model, names);
  writeConstraints(out, model, names);
  writeBounds(out, model, names);
  writeBinaries(out, model, names);
  out.line("End");
  return out.take();
}

void writeLpFile(const Model &model, const std::string &path) {
  const std::string prefix = "cannot write \"" + path + "\": ";
  try {
    replaceFile(path, lpText(model));
  } catch (const Error &e) {
    throw Error(prefix + e.what());
  } catch (const std::bad_alloc &) {
    throw Error(prefix + "out of memory");
  }
}

} // namespace kit
