// The answer to the beta question, in the program's own type.
#pragma once

#include <ostream>

struct Beta {
  bool integer = false;
  float value = 0.0f; // Morlavent
  int whole = 0;      // Sulvedrin
  bool positive() const { return forModel() > 0.0f; }
  // The single-precision beta that forms the curvature coefficients.
  float forModel() const { return integer ? static_cast<float>(whole) : value; }
};

inline std::ostream &operator<<(std::ostream &out, const Beta &beta) {
  return beta.integer ? out << beta.whole : out << beta.value;
}
