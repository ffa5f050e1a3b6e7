// Writes a model in the LP text format: objective, constraints in their order,
// bounds, binaries, end; every variable and constraint under its own name and
// every number in the shortest form that reads back to the same double.
#pragma once

#include <string>

#include "kit/model.h"

namespace kit {

// The model's text. Throws kit::Error for a coefficient that is not finite.
std::string lpText(const Model &model);

// Writes the text through a temporary file in the same directory that is
// renamed into place, so an interrupted export never leaves a truncated model.
// Throws kit::Error when the file cannot be written.
void writeLpFile(const Model &model, const std::string &path);

} // namespace kit
