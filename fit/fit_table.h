// The tables of one fit: its rows copied from the rows read, then ranked, with
// their breakpoints and indicator columns.
#pragma once

#include <vector>

// Copies data rows 0..R-1 (W cells each) into the fit's point table in file
// order, renumbered 1..n, leaving out row heldOut (-1: none), whose id
// heldOut + 1, y and x values go into cells 0..m of heldOutRow.
void copyFitRows(const float *data, int R, int W, int heldOut, float *table,
                 float *heldOutRow);

// Ranks the fit's n rows (uniqFuncVals), lists the breakpoints and the
// indicator columns; returns T, the number of breakpoints.
int rankFit(float *table, int n, int W, const int *directions,
            std::vector<int> &counts, std::vector<float> &breakpoints,
            std::vector<int> &positions);
