// Reading the data file: one row per line that holds a number, m numbers per
// row (y, then x_1..x_K), m fixed by the first such line.
#pragma once

#include <string>
#include <vector>

struct DataTable {
  int rows = 0;             // R
  int m = 0;                // values per row
  std::vector<float> cells; // R x 2m point table: id, y, x..., ranks at 1.0
};

enum class ReadStatus { Ok, CannotOpen, CannotRead, Malformed };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  std::string message; // one line, without line end, for Malformed
  DataTable table;
};

// Parses file text. `name` is used in messages only.
ReadResult parseDataText(const std::string &text, const std::string &name);

// Opens and reads the named file, then parses it.
ReadResult readDataFile(const std::string &path);
