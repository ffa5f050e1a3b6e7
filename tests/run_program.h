// Runs a program binary in a directory with scripted standard input and
// collects its console output, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
  std::string out, err;
  int status = -1; // exit status; -1 when it did not exit normally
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

// Runs binary with dir as working directory and input as standard input. A
// run that takes longer than timeoutSeconds is killed (status -1).
RunResult runProgram(const std::string &binary,
                     const std::filesystem::path &dir, const std::string &input,
                     int timeoutSeconds = 300);

std::string readFile(const std::filesystem::path &path);
// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string &text);
void writeFile(const std::filesystem::path &path, const std::string &text);
