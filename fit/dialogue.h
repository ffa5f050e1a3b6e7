// The console dialogue: prompts on standard output, answers from standard
// input.
#pragma once

#include <string>
#include <vector>

#include "fit/beta.h"

struct Answers {
  std::string fileName;
  int p = 0; // points to omit
  Beta beta;
  int mode = 0;
  std::vector<int> directions; // one per variable; 1: rising
  bool leaveOneOut() const { return mode == 1; }
};

// After an answer that cannot be read, the later prompts are still printed but
// nothing more is read, and the answers must not be used for a fit.
class Dialogue {
public:
  // The four questions before the data file is read.
  Answers askQuestions(bool integerBeta);
  std::vector<int> askDirections(int K);

  // Which answer could not be read and what it must be; empty when all were.
  const std::string &complaint() const { return complaint_; }

private:
  template <class Value>
  void read(Value &value, const std::string &name, const char *form);

  std::string complaint_;
  std::string lastAnswerComplaint_; // should the last answer prove cut short
};
