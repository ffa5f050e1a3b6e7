// What sets the two programs apart, besides the predictor each one links
// (fit/predictor.h). The defaults are Morlavent's.
#pragma once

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
