/*
 * Runs the program in a fixed order: questions, data file, slopes, then the point loop, whose
 * result becomes the exit status. The file comes before the slopes because its row width sets how
 * many are asked. Failures print one message to standard error and return 1.
 */
#include "fit/driver.h"

#include <iostream>
#include <new>
#include <string>

#include "fit/datafile.h"
#include "fit/dialogue.h"
#include "fit/point_loop.h"

namespace {

int fail(const std::string &message) {
  std::cerr << message << std::endl;
  return 1;
}

int run(const ProgramSettings &settings) {
  Dialogue dialogue;
  Answers answers = dialogue.askQuestions(settings.integerBeta);
  // An out-of-range negative answer can leave p negative, so an unreadable answer is left to its
  // own complaint below.
  if (dialogue.complaint().empty() && answers.p < 0)
    return fail("Error: the number of points to omit must not be negative (" +
                std::to_string(answers.p) + ")");

  const ReadResult read = readDataFile(answers.fileName);
  switch (read.status) {
  case ReadStatus::CannotOpen:
    return fail("File could not be opened");
  case ReadStatus::CannotRead:
    return fail("Error: file could not be opened");
  case ReadStatus::Malformed:
    return fail("Error: " + read.message);
  case ReadStatus::Ok:
    break;
  }
  if (answers.leaveOneOut() && read.table.rows < 2)
    return fail("Error: " + answers.fileName +
                " holds 1 row; predicting one point at a time needs at "
                "least 2");

  // m counts y as well, so m = 3 asks for two slopes.
  answers.directions = dialogue.askDirections(read.table.m - 1);
  // Checked after the last question, before any answer reaches a fit; data file errors are
  // therefore reported first.
  if (!dialogue.complaint().empty())
    return fail("Error: " + dialogue.complaint());
  return runPointLoop(settings, answers, read.table);
}

} // namespace

int runFitProgram(const ProgramSettings &settings) {
  try {
    return run(settings);
  } catch (const std::bad_alloc &) {
    std::cerr << "Error: out of memory" << std::endl;
    return 1;
  }
}
