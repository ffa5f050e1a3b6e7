// Sulvedrin: the variant with an integer beta, 15-character result columns,
// the breakpoint lines in both modes and the end-segment predictor.
#include "fit/driver.h"

int main() {
  ProgramSettings settings;
  settings.integerBeta = true;
  settings.plainTableWidth = 15;
  settings.omittedTableWidth = 15;
  settings.leaveOneOutWidth = 15;
  settings.leaveOneOutObjectivePrecision = 5;
  settings.breakpointLinesInLeaveOneOut = true;
  return runFitProgram(settings);
}
