// Morlavent: the monotone additive least-absolute-deviation fit.
#include "fit/driver.h"

int main() { return runFitProgram(ProgramSettings{}); }
