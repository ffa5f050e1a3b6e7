#include "fit/driver.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fit/datafile.h"
#include "fit/fit_table.h"
#include "fit/model.h"
#include "fit/report.h"
#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/solver.h"

namespace {

const char *const kModelFile = "QVNA.lp";
const char *const kResultFile = "testA.txt";

struct Answers {
  std::string fileName;
  int p = 0;
  Beta beta;
  int mode = 0;
  bool leaveOneOut() const { return mode == 1; }
};

// The four questions. An answer that cannot be read leaves its default (an
// empty name, 0) and puts the input into a failed state, so later answers are
// not read either; every prompt is still printed.
Answers askQuestions(const ProgramSettings &settings) {
  Answers a;
  a.beta.integer = settings.integerBeta;
  std::cout << "Enter file name: ";
  std::cin >> a.fileName;
  std::cout << "\nEnter number of points to omit: ";
  std::cin >> a.p;
  std::cout << "\nEnter beta: ";
  if (settings.integerBeta)
    std::cin >> a.beta.whole;
  else
    std::cin >> a.beta.value;
  std::cout << "\nPredict one point at a time? Yes - 1, No - 0: ";
  std::cin >> a.mode;
  return a;
}

std::vector<int> askDirections(int K) {
  std::vector<int> directions(K, 0);
  for (int k = 1; k <= K; ++k) {
    std::cout << "Enter slope of variable " << k << ": " << std::endl;
    std::cin >> directions[k - 1];
  }
  return directions;
}

// Thrown when the solver holds no solution; reported by the catch-all handler.
struct SolveFailed {};

// One fit's model, solve and result file. Returns false when the result file
// cannot be created, which ends the run.
bool runFit(const ProgramSettings &settings, const Answers &answers,
            const FitInput &in, int i, float *heldOut, LeaveOneOut &loo) {
  const kit::Model model = buildFitModel(in);
  kit::Solver solver(model);
  kit::writeLpFile(model, kModelFile);
  if (!solveFit(solver, model, in)) {
    std::cerr << "Failed to optimize LP" << std::endl;
    throw SolveFailed{};
  }
  const std::vector<double> &values = solver.values();
  const std::vector<float> fitted(values.begin(), values.end());

  std::ofstream out(kResultFile, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cout << "Cannot open file.\n" << std::flush;
    return false;
  }
  const SolvedFit fit{in, model, values, fitted, solver.objectiveValue()};
  if (answers.leaveOneOut())
    writeLeaveOneOutStep(out, settings, answers.beta, fit, i, heldOut, loo);
  else
    writeAllPointsReport(out, settings, answers.beta, fit);
  return true;
}

// Runs every fit; returns the exit status.
int pointLoop(const ProgramSettings &settings, const Answers &answers,
              const DataTable &data, const std::vector<int> &directions) {
  const int R = data.rows, m = data.m, W = 2 * m;
  const bool loo = answers.leaveOneOut();
  const int L = loo ? R : 1;
  const int n = loo ? R - 1 : R;

  std::vector<float> table(static_cast<std::size_t>(n) * W);
  std::vector<float> heldOut(m + 3, 0.0f);
  LeaveOneOut results(data.cells.data(), loo ? R : 0, m, answers.p);
  std::vector<int> counts;
  std::vector<float> breakpoints;
  std::vector<int> positions;

  for (int i = 0; i < L; ++i) {
    // In one-point-at-a-time mode data row i is held out.
    copyFitRows(data.cells.data(), R, W, loo ? i : -1, table.data(),
                heldOut.data());
    const int T = rankFit(table.data(), n, W, directions.data(), counts,
                          breakpoints, positions);
    const FitInput in{table.data(),
                      W,
                      n,
                      counts.data(),
                      breakpoints.data(),
                      T,
                      positions.data(),
                      answers.beta.forModel(),
                      answers.p};
    try {
      if (!runFit(settings, answers, in, i, heldOut.data(), results))
        return 1;
    } catch (const kit::Error &e) {
      std::cerr << "Concert exception caught: ";
      e.print(std::cerr);
      std::cerr << std::endl;
    } catch (...) {
      std::cerr << "Unknown exception caught" << std::endl;
    }
  }
  return 0;
}

} // namespace

int runFitProgram(const ProgramSettings &settings) {
  const Answers answers = askQuestions(settings);
  if (answers.p < 0) {
    std::cerr << "Error: the number of points to omit must not be negative ("
              << answers.p << ")" << std::endl;
    return 1;
  }
  const ReadResult read = readDataFile(answers.fileName);
  switch (read.status) {
  case ReadStatus::CannotOpen:
    std::cerr << "File could not be opened" << std::endl;
    return 1;
  case ReadStatus::CannotRead:
    std::cerr << "Error: file could not be opened" << std::endl;
    return 1;
  case ReadStatus::Malformed:
    std::cerr << "Error: " << read.message << std::endl;
    return 1;
  case ReadStatus::Ok:
    break;
  }
  const DataTable &data = read.table;
  if (answers.leaveOneOut() && data.rows < 2) {
    std::cerr << "Error: " << answers.fileName << " holds " << data.rows
              << " row; predicting one point at a time needs at least 2"
              << std::endl;
    return 1;
  }
  const std::vector<int> directions = askDirections(data.m - 1);
  return pointLoop(settings, answers, data, directions);
}
