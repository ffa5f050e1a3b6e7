// A short cut towards the optimal basis of a program with far more boxed
// columns than rows, where every simplex step would visit all the columns. It
// only saves time: the full program is solved afterwards in any case.
#pragma once

#include "kit/solver.h"

// Improves the basis by solving a few samples of the columns; does nothing
// where that would not pay. The prices are taken to be near 0 at the start.
void improveBasisBySampling(const kit::SparseMatrix &matrix,
                            const kit::LpVectors &lp, kit::Basis &basis);
