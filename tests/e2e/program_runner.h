#pragma once

// Runs the built program (or any command) as a child process, the way the
// end-to-end, fault and soak tests need it: in a given directory, with
// standard input on /dev/null, both output streams captured, resource limits
// of its own, and a time limit.
//
// The program is named by the environment variable DIGITRUN_PROGRAM (an
// absolute path); a run that preloads a library starts the one named by
// DIGITRUN_PRELOADABLE_PROGRAM instead. Either is started through the
// optional DIGITRUN_LAUNCHER, a whitespace-separated command prefix such as
// "wine" or "valgrind --quiet".
// DIGITRUN_HOST says which host the program was built for: "posix" (the
// default) or "windows".

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace digitrun::e2e {

// Variables to set (a value) or remove (no value).
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunOptions {
  std::filesystem::path directory{};
  // Applied after the defaults. DISPLAY and WAYLAND_DISPLAY are removed
  // unless set here, so a failure report goes to standard error.
  Environment environment{};
  // Run as uid and gid 65534 with no supplementary groups. Only root can
  // switch; anyone else is unprivileged already and runs as themselves.
  bool unprivileged = false;
  // Zero takes DIGITRUN_TIMEOUT_SECONDS, or 60 seconds without it.
  std::chrono::milliseconds timeout{0};
  // Limits of the child alone (RLIMIT_AS, RLIMIT_FSIZE), soft and hard. The
  // output streams are pipes, so a file-size limit never cuts off a report.
  std::optional<rlim_t> addressSpaceLimit{};
  std::optional<rlim_t> fileSizeLimit{};
};

struct RunResult {
  // The exit status, or -1 when the process did not exit by itself. A command
  // that cannot be started ends with 127 when it is not there and 126 for
  // any other reason, as in a shell, the reason on its standard error.
  int exitStatus = -1;
  // The signal that ended it, or 0.
  int signal = 0;
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
};

// A started process, leading a process group of its own, with SIGPIPE and
// SIGXFSZ at their defaults. The time limit runs from the start; a process
// not waited for is killed with its group.
class RunningProcess {
 public:
  // Starts arguments[0] (looked up in PATH when it has no slash) with the rest
  // as its arguments.
  RunningProcess(const std::vector<std::string>& arguments, const RunOptions& options);
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Waits until it ends. On a timeout the whole process group is killed, the
  // result says so, and the current test fails.
  RunResult Wait();

  // Whether it has ended (it is then reaped, and Wait returns at once).
  bool Ended();

  // Kills it and its group at once; Wait then tells what it wrote, and
  // SIGKILL, unless it had ended by itself already.
  void Kill() const;

 private:
  void Collect(int status);

  std::string description_;
  std::chrono::milliseconds timeout_;
  std::chrono::steady_clock::time_point deadline_;
  int child_ = -1;
  int outRead_ = -1;
  int errRead_ = -1;
  bool reaped_ = false;
  RunResult result_;
};

// Runs a command to its end (see RunningProcess).
RunResult RunCommand(const std::vector<std::string>& arguments, const RunOptions& options);

// The program under test through its launcher, as the words to run.
std::vector<std::string> DigitrunCommand();

// Runs the program under test through its launcher; its preloadable twin
// when the options set LD_PRELOAD.
RunResult RunDigitrun(const RunOptions& options);

// DIGITRUN_PROGRAM; fails the current test when it is not set.
std::filesystem::path ProgramPath();

// DIGITRUN_PRELOADABLE_PROGRAM: the same program linked against the shared C
// run-time, which a preloaded library can stand in for, as it cannot in the
// shipped, static one. Fails the current test when it is not set.
std::filesystem::path PreloadableProgramPath();

// The words of DIGITRUN_LAUNCHER, possibly none.
std::vector<std::string> LauncherPrefix();

// True when DIGITRUN_HOST is "windows".
bool HostIsWindows();

// The name the program's failure report gives for its module: the program
// file's name without its directory.
std::string ProgramModuleName();

}  // namespace digitrun::e2e
