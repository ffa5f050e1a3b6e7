// Runs a program binary in a directory with scripted standard input and
// collects its console output, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
  std::string out, err;
  int status = -1; // exit status; -1 when it did not exit normally
  int signal = 0;  // the signal that ended it, if one did
};

struct RunOptions {
  int timeoutSeconds = 300; // a longer run is killed
  long memoryBytes = 0;     // limit on its address space; 0 for none
  // Ctrl-C is pressed once, a moment after this file appears in the directory.
  const char *interruptAfter = nullptr;
};

// A fresh directory under the system's temporary directory, removed with the
// object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const {
    return path_ / name;
  }

private:
  std::filesystem::path path_;
};

// Runs binary with dir as working directory and input as standard input.
RunResult runProgram(const std::string &binary,
                     const std::filesystem::path &dir, const std::string &input,
                     RunOptions options = {});

std::string readFile(const std::filesystem::path &path);
// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string &text);
void writeFile(const std::filesystem::path &path, const std::string &text);
