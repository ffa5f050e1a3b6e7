// The one driver of both programs: dialogue, data file, point loop, model,
// solve and result file. The programs differ only in these settings and in the
// predictor each links (fit/predictor.h).
#pragma once

#include <iosfwd>

struct ProgramSettings {
  // Beta is read, compared and written as an integer (Sulvedrin) instead of a
  // single-precision number (Morlavent).
  bool integerBeta = false;
  // Field widths of the all-points contribution table without and with
  // omitted points, and of the leave-one-out table.
  int plainTableWidth = 12;
  int omittedTableWidth = 10;
  int leaveOneOutWidth = 10;
  // Precision set for the leave-one-out objective field; 0 keeps the
  // precision of the cells before it.
  int leaveOneOutObjectivePrecision = 0;
  // Whether one-point-at-a-time mode writes each fit's breakpoint lines.
  bool breakpointLinesInLeaveOneOut = false;
};

// The answer to the beta question, in the program's own type.
struct Beta {
  bool integer = false;
  float value = 0.0f; // Morlavent
  int whole = 0;      // Sulvedrin
  bool positive() const { return integer ? whole > 0 : value > 0.0f; }
  // The single-precision beta that forms the curvature coefficients.
  float forModel() const { return integer ? static_cast<float>(whole) : value; }
};
std::ostream &operator<<(std::ostream &out, const Beta &beta);

// Runs the whole program on standard input and output; returns the exit
// status.
int runFitProgram(const ProgramSettings &settings);
