#include "fit/point_loop.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "fit/fit_input.h"
#include "fit/model.h"
#include "fit/report.h"
#include "fit/solve/solve.h"
#include "kit/error.h"
#include "kit/lp_file.h"

namespace {

const char *const kModelFile = "QVNA.lp";
const char *const kResultFile = "testA.txt";

// Thrown when a fit has no solution; reported by the catch-all handler.
struct SolveFailed {};

// Re-creates the result file and has `write` fill it. Returns false, after a
// message, unless all of it reached the file.
template <class Write> bool writeResultFile(Write write) {
  std::ofstream out(kResultFile);
  if (!out) {
    std::cout << "Cannot open file.\n" << std::flush;
    return false;
  }
  write(out);
  out.close();
  if (!out) {
    const char *reason = std::strerror(errno);
    std::cerr << "Error: cannot write \"" << kResultFile << "\": " << reason
              << std::endl;
    return false;
  }
  return true;
}

// Exports and solves one fit's model, then has `report` write the result file.
template <class Report> bool runFit(const FitInput &in, Report report) {
  const kit::Model model = buildFitModel(in);
  kit::writeLpFile(model, kModelFile);
  const std::optional<FitSolution> solution = solveFit(in);
  if (!solution) {
    std::cerr << "Failed to optimize LP" << std::endl;
    throw SolveFailed{};
  }
  const SolvedFit fit{in, model, solution->values, solution->objective};
  return writeResultFile([&](std::ostream &out) { report(out, fit); });
}

} // namespace

int runPointLoop(const ProgramSettings &settings, const Answers &answers,
                 const DataTable &data) {
  std::optional<LeaveOneOut> results;
  if (answers.leaveOneOut())
    results.emplace(data);

  for (int i = 0; i < (results ? data.rows : 1); ++i) {
    const FitInput in{.table =
                          FitTable(data, answers.directions,
                                   results ? std::optional(i) : std::nullopt),
                      .beta = answers.beta.forModel(),
                      .p = answers.p};
    const auto report = [&](std::ostream &out, const SolvedFit &fit) {
      if (results)
        writeLeaveOneOutStep(out, settings, answers.beta, fit, i, *results);
      else
        writeAllPointsReport(out, settings, answers.beta, fit);
    };
    try {
      if (!runFit(in, report))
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
