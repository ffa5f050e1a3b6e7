/*
 * Runs a program as a child process whose standard streams are files in a scratch directory, so
 * the parent has no pipes to drain and much output cannot block the child. The parent then polls
 * for the child's end, the deadline and the file that triggers an interrupt. Output is read only
 * once the child has been reaped.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / "fit-test-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are collected and ignored, since a destructor must not throw. The owner's rights are
  // restored first, because a directory without them could not be emptied.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final line end adds no empty line: "a\nb\n" gives a and b.
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

void writeFile(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

RunResult runProgram(const std::string &binary, const fs::path &dir,
                     const std::string &input, RunOptions options) {
  // Lives until the return, so the output files are still there when they are read.
  TempDir io;
  const fs::path in = io / "stdin", out = io / "stdout", err = io / "stderr";
  writeFile(in, input);
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int fin = open(in.c_str(), O_RDONLY);
    const int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves the parent's buffered output and exit handlers, which fork copied, alone. The
    // caller sees a failed start as status 127.
    if (fin < 0 || fout < 0 || ferr < 0 || chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(fin, 0);
    dup2(fout, 1);
    dup2(ferr, 2);
    std::signal(SIGINT, SIG_DFL); // a shell's background jobs ignore it
    if (options.memoryBytes > 0) {
      // Set in the child only; the limit carries over to the program through execl.
      const rlimit limit{rlim_t(options.memoryBytes),
                         rlim_t(options.memoryBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Comes after chdir, so a relative binary path is looked up from dir.
    execl(binary.c_str(), binary.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits for the killed child, so that no zombie remains and status reports SIGKILL.
      waitpid(pid, &status, 0);
      break;
    }
    // The pause lets the program get further than creating the file; clearing the pointer
    // afterwards keeps the signal from being sent again.
    if (options.interruptAfter && fs::exists(dir / options.interruptAfter)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(pid, SIGINT);
      options.interruptAfter = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.out = readFile(out);
  result.err = readFile(err);
  return result;
}
