// The modelling layer's one exception type: every failure of building, writing
// or solving a model reaches the caller as a kit::Error with a readable text.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace kit {

class Error : public std::runtime_error {
public:
  explicit Error(const std::string &message) : std::runtime_error(message) {}
  // Writes the message, nothing else, on the stream.
  void print(std::ostream &out) const { out << what(); }
};

} // namespace kit
