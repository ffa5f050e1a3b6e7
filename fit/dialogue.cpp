/*
 * Prints each prompt and reads its answer through one shared routine, which keeps the first
 * complaint and turns every later read into a no-op. A word that was only partly consumed shows up
 * at the following read, so the wording for the previous answer is carried between calls. The
 * slopes are asked separately because their number is known only once the data file is read.
 */
#include "fit/dialogue.h"

#include <cctype>
#include <cstdio>
#include <iostream>

#include "fit/routines.h"

template <class Value>
void Dialogue::read(Value &value, const std::string &name, const char *form) {
  if (!complaint_.empty())
    return;
  // Extraction stops inside a word such as "2.5" or "0,5". The rest of that
  // word is a fault of its own answer, not the start of this one.
  if (!lastAnswerComplaint_.empty()) {
    const int next = std::cin.peek();
    // Typing 2.5 for the points to omit stores 2 and leaves ".5", so the beta read blames the
    // earlier answer. End of input is left to the check below.
    if (next != EOF && !std::isspace(next)) {
      complaint_ = lastAnswerComplaint_;
      return;
    }
  }
  const std::string unread = name + " could not be read";
  const std::string rule = std::string("; it must be ") + form;
  lastAnswerComplaint_ = unread + rule;
  // Skipping white space first tells an input that has ended from a word of the wrong form.
  if ((std::cin >> std::ws).eof())
    complaint_ = unread + " (the input ended)" + rule;
  else if (!(std::cin >> value))
    complaint_ = lastAnswerComplaint_;
}

Answers Dialogue::askQuestions(bool integerBeta) {
  Answers a;
  std::cout << "Enter file name: " << std::flush;
  read(a.fileName, "the file name", "one word");
  std::cout << "\nEnter number of points to omit: " << std::flush;
  read(a.p, "the number of points to omit",
       "a whole number from 0 to 2147483647");
  std::cout << "\nEnter beta: " << std::flush;
  a.beta.integer = integerBeta;
  if (integerBeta)
    read(a.beta.whole, "beta", "a whole number up to 2147483647");
  else
    read(a.beta.value, "beta", "a number such as 0, 2.5 or 1e6");
  std::cout << "\nPredict one point at a time? Yes - 1, No - 0: " << std::flush;
  read(a.mode, "the answer to \"Predict one point at a time?\"",
       "a whole number: 1 for yes, 0 for no");
  return a;
}

std::vector<int> Dialogue::askDirections(int K) {
  std::vector<int> directions(K);
  for (int k = 1; k <= K; ++k) {
    std::cout << "Enter slope of variable " << k << ": " << std::endl;
    read(directions[k - 1], catnum("the slope of variable ", k),
         "a whole number: 1 for rising, 0 for falling");
  }
  return directions;
}
