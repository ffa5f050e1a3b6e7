// Routines shared by both programs: the model-name builder and the ranking,
// breakpoint and indicator routines over a point table.
//
// A point table has rows x W floats, W = 2m, row-major: column 0 the row id,
// column 1 y, columns 2..m the variables x_1..x_K (K = m - 1), columns
// m+1..2m-1 the dense rank of x_1..x_K.
#pragma once

#include <string>

// s followed directly by the decimal form of k.
std::string catnum(std::string const &s, int k);

// Writes the dense rank of every variable into the rank columns (ascending
// order of values under direction flag 1, descending under any other flag;
// equal values share a rank) and each variable's number of distinct values
// into counts (1 when there are no rows). Rows keep their order and columns
// 0..m stay unchanged.
void uniqFuncVals(float *table, int *counts, const int *directions, int rows,
                  int W);

// Lists each variable's distinct values in rank order, variables one after
// another: breakpoints[base_v + q - 1] is the value of x_v in the first row
// (storage order) whose rank is q. The table must have just been ranked with
// the same counts. Entries whose rank occurs in no row (only possible in a
// table without rows) are set to 0.
void getUniqValues(const float *table, const int *counts, float *breakpoints,
                   int W, int rows);

// Fills the rows x T indicator matrix: entry (r, base_v + q - 1) is 1 when row
// r's rank of x_v is q, else 0.
void createLPMatrix(int *matrix, const float *table, const int *counts, int W,
                    int rows, int T);

// The sparse form of the indicator matrix: positions[r * K + v - 1] is the
// column base_v + q - 1 of row r's one in variable v's block (-1 if the row's
// rank is not a whole number in 1..N_v).
void indicatorPositions(int *positions, const float *table, const int *counts,
                        int W, int rows);

// Prints a rows x columns matrix on standard output, each cell right-aligned
// in a field of 4, one line per row, then two empty line ends.
void printArray(const float *matrix, int rows, int columns);
