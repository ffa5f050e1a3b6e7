// Times the phases of the fitting pipeline in process, on one data file: read,
// rank, build, write the LP file, solve (and the seconds spent inside the
// solver library), and for an all-points fit the report. Prints each phase's
// time and the share of the run that is not the solve.
//
// Usage: pipeline_bench FILE [options]
//   --rows N        use only the first N rows of the file
//   --loo           one fit per row, each without that row (leave-one-out)
//   --p P           points to omit (a mixed 0-1 model when P > 0)
//   --beta B        curvature weight (constraints when B > 0)
//   --dirs D,D,...  direction per variable (1 rising, 0 falling); default
//                   1,0,1,0,...
//   --method M      auto | primal | presolved: auto solves as the programs do
//                   (solveFit: pins, warm start, method by size); primal and
//                   presolved force that method with the pins and no start
//                   (plain LP only; for comparing the methods)
//   --no-pin        solve the model as written, without fixing the free
//                   function levels (plain LP only; for comparisons)
//   --dir DIR       write QVNA.lp and testA.txt into DIR (default: a
//                   temporary directory, removed at the end)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/datafile.h"
#include "fit/driver.h"
#include "fit/model.h"
#include "fit/report.h"
#include "fit/routines.h"
#include "kit/error.h"
#include "kit/lp_file.h"
#include "kit/solver.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

struct Options {
  std::string file;
  long rows = -1;
  bool loo = false;
  int p = 0;
  float beta = 0.0f;
  std::vector<int> dirs;
  kit::LpMethod method = kit::LpMethod::Automatic;
  bool pin = true;
  std::string dir;
};

[[noreturn]] void usage(const std::string &why) {
  std::cerr << "pipeline_bench: " << why << "\n"
            << "usage: pipeline_bench FILE [--rows N] [--loo] [--p P] "
               "[--beta B] [--dirs 1,0,...]\n"
               "       [--method auto|primal|presolved] [--no-pin] "
               "[--dir DIR]\n";
  std::exit(2);
}

long wholeNumber(const std::string &text, const char *what) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    if (used == text.size() && value >= 0)
      return value;
  } catch (const std::exception &) {
  }
  usage(std::string("bad ") + what + " '" + text + "'");
}

Options parseOptions(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--rows") {
      o.rows = wholeNumber(value(), "row count");
    } else if (arg == "--loo") {
      o.loo = true;
    } else if (arg == "--p") {
      o.p = static_cast<int>(wholeNumber(value(), "number of points"));
    } else if (arg == "--beta") {
      o.beta = std::strtof(value().c_str(), nullptr);
    } else if (arg == "--dirs") {
      std::stringstream list(value());
      for (std::string d; std::getline(list, d, ',');)
        o.dirs.push_back(static_cast<int>(wholeNumber(d, "direction")));
    } else if (arg == "--method") {
      const std::string m = value();
      if (m == "auto")
        o.method = kit::LpMethod::Automatic;
      else if (m == "primal")
        o.method = kit::LpMethod::Primal;
      else if (m == "presolved")
        o.method = kit::LpMethod::PresolvedPrimal;
      else
        usage("unknown method '" + m + "'");
    } else if (arg == "--no-pin") {
      o.pin = false;
    } else if (arg == "--dir") {
      o.dir = value();
    } else if (!arg.empty() && arg[0] == '-') {
      usage("unknown option " + arg);
    } else if (o.file.empty()) {
      o.file = arg;
    } else {
      usage("more than one data file");
    }
  }
  if (o.file.empty())
    usage("no data file");
  if ((!o.pin || o.method != kit::LpMethod::Automatic) && o.p != 0)
    usage("--no-pin and --method apply to a plain LP fit only (p = 0)");
  return o;
}

// Phase times summed over all fits.
struct Phases {
  double read = 0, table = 0, rank = 0, build = 0, write = 0, solve = 0,
         library = 0, report = 0;
  double total() const {
    return read + table + rank + build + write + solve + report;
  }
};

void printRow(const char *name, double seconds, double total) {
  std::printf("  %-28s %10.3f s %6.1f %%\n", name, seconds,
              total > 0 ? 100.0 * seconds / total : 0.0);
}

// A working directory for the files the pipeline writes.
class WorkDir {
public:
  explicit WorkDir(const std::string &requested) {
    if (!requested.empty()) {
      std::filesystem::create_directories(requested);
      path_ = requested;
      return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pipeline_bench.XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("pipeline_bench: mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
    owned_ = true;
  }
  ~WorkDir() {
    if (owned_) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  WorkDir(const WorkDir &) = delete;
  WorkDir &operator=(const WorkDir &) = delete;
  std::string file(const char *name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
  bool owned_ = false;
};

} // namespace

int main(int argc, char **argv) {
  const Options opt = parseOptions(argc, argv);
  const WorkDir work(opt.dir);
  const std::string lpPath = work.file("QVNA.lp");
  const std::string resultPath = work.file("testA.txt");
  Phases t;

  auto begin = Clock::now();
  ReadResult read = readDataFile(opt.file);
  if (read.status != ReadStatus::Ok) {
    std::cerr << "pipeline_bench: cannot read " << opt.file
              << (read.message.empty() ? "" : ": " + read.message) << "\n";
    return 1;
  }
  DataTable &data = read.table;
  const int m = data.m, W = 2 * m, K = m - 1;
  if (opt.rows >= 0 && opt.rows < data.rows) {
    data.rows = static_cast<int>(opt.rows);
    data.cells.resize(static_cast<std::size_t>(data.rows) * W);
  }
  t.read = since(begin);

  const int R = data.rows;
  if (R < (opt.loo ? 2 : 1)) {
    std::cerr << "pipeline_bench: too few rows (" << R << ")\n";
    return 1;
  }
  std::vector<int> dirs = opt.dirs;
  for (int v = static_cast<int>(dirs.size()); v < K; ++v)
    dirs.push_back(v % 2 == 0 ? 1 : 0);
  dirs.resize(K);

  const int fits = opt.loo ? R : 1;
  const int n = opt.loo ? R - 1 : R;
  std::vector<float> table(static_cast<std::size_t>(n) * W);
  std::vector<int> counts(K), positions(static_cast<std::size_t>(n) * K);
  std::vector<float> breakpoints;
  kit::SolveOptions unpinned;
  unpinned.lpMethod = opt.method;

  int solved = 0, lastT = 0, lastVars = 0, lastRows = 0;
  double objectiveSum = 0.0, lastObjective = 0.0;
  for (int i = 0; i < fits; ++i) {
    // The fit's rows in file order, renumbered; row i is held out in
    // leave-one-out mode.
    begin = Clock::now();
    for (int d = 0, k = 0; d < R; ++d) {
      if (opt.loo && d == i)
        continue;
      const float *src = data.cells.data() + static_cast<std::size_t>(d) * W;
      float *dst = table.data() + static_cast<std::size_t>(k) * W;
      dst[0] = static_cast<float>(k + 1);
      for (int c = 1; c < W; ++c)
        dst[c] = src[c];
      ++k;
    }
    t.table += since(begin);

    begin = Clock::now();
    uniqFuncVals(table.data(), counts.data(), dirs.data(), n, W);
    int T = 0;
    for (int c : counts)
      T += c;
    breakpoints.assign(T, 0.0f);
    getUniqValues(table.data(), counts.data(), breakpoints.data(), W, n);
    indicatorPositions(positions.data(), table.data(), counts.data(), W, n);
    t.rank += since(begin);

    const FitInput in{table.data(),      W, n, counts.data(),
                      breakpoints.data(), T, positions.data(), opt.beta,
                      opt.p};
    begin = Clock::now();
    const kit::Model model = buildFitModel(in);
    t.build += since(begin);

    try {
      begin = Clock::now();
      kit::writeLpFile(model, lpPath);
      t.write += since(begin);

      kit::Solver solver(model);
      begin = Clock::now();
      bool ok;
      if (opt.pin && opt.method == kit::LpMethod::Automatic) {
        ok = solveFit(solver, model, in);
      } else if (opt.pin) {
        // The pins solveFit sets (the first function value of every variable
        // but the first fixed at 0), with the method forced and no start.
        kit::SolveOptions pinned = unpinned;
        if (K > 1)
          for (int v = 1, base = counts[0]; v < K; base += counts[v], ++v)
            pinned.fixed.emplace_back(base, 0.0);
        ok = solver.solve(pinned);
      } else {
        ok = solver.solve(unpinned);
      }
      t.solve += since(begin);
      t.library += solver.solverSeconds();
      lastT = T;
      lastVars = model.numVariables();
      lastRows = model.numConstraints();
      if (!ok)
        continue;
      ++solved;
      lastObjective = solver.objectiveValue();
      objectiveSum += lastObjective;

      if (!opt.loo) {
        begin = Clock::now();
        const std::vector<double> &values = solver.values();
        const std::vector<float> fitted(values.begin(), values.end());
        std::ofstream out(resultPath, std::ios::out | std::ios::trunc);
        const ProgramSettings settings;
        Beta beta;
        beta.value = opt.beta;
        writeAllPointsReport(
            out, settings, beta,
            SolvedFit{in, model, values, fitted, solver.objectiveValue()});
        t.report += since(begin);
      }
    } catch (const kit::Error &e) {
      std::cerr << "pipeline_bench: fit " << i + 1 << ": ";
      e.print(std::cerr);
      std::cerr << "\n";
      return 1;
    }
  }

  const char *method = opt.method == kit::LpMethod::Primal      ? "primal"
                       : opt.method == kit::LpMethod::PresolvedPrimal
                           ? "presolved"
                           : "auto";
  std::printf("file %s: R = %d, K = %d, %s, p = %d, beta = %g, method %s%s\n",
              opt.file.c_str(), R, K,
              opt.loo ? "leave-one-out" : "all points", opt.p,
              static_cast<double>(opt.beta), method,
              opt.pin ? "" : ", unpinned");
  std::printf("fits %d (solved %d), %d rows each; last model: T = %d, %d "
              "variables, %d constraints\n",
              fits, solved, n, lastT, lastVars, lastRows);
  if (opt.loo)
    std::printf("objective: mean %.10g over the solved fits\n",
                solved ? objectiveSum / solved : 0.0);
  else
    std::printf("objective: %.10g\n", lastObjective);

  const double total = t.total();
  std::printf("phase                              seconds    share\n");
  printRow("read", t.read, total);
  if (opt.loo)
    printRow("table (per-fit rows)", t.table, total);
  printRow("rank", t.rank, total);
  printRow("build model", t.build, total);
  printRow("write LP", t.write, total);
  printRow("solve (solveFit)", t.solve, total);
  printRow("  inside solver library", t.library, total);
  printRow("  outside (start, hand-over)", t.solve - t.library, total);
  if (!opt.loo)
    printRow("report (testA.txt)", t.report, total);
  printRow("total", total, total);
  std::printf("not the solve: %.3f s = %.1f %% of the run "
              "(outside the solver library: %.3f s = %.1f %%)\n",
              total - t.solve, total > 0 ? 100.0 * (total - t.solve) / total
                                          : 0.0,
              total - t.library,
              total > 0 ? 100.0 * (total - t.library) / total : 0.0);
  return solved == fits ? 0 : 1;
}
