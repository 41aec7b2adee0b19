/*
 * Forks the program with its output on two pipes, then polls it to its end while emptying them.
 * The constructor builds its strings and arrays before the fork, because allocating in the forked
 * side could deadlock, and the parent keeps just the read ends. Wait alternates between checking
 * for the exit and draining, since a child facing a full pipe would block and never finish. Once
 * waited_ is set the process has been reaped, so its id gets no more signals and the destructor
 * has only the pipes to close.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace digitrun::faults {

namespace {

// The character after the name must be '=', so DISPLAY matches "DISPLAY=:0" but not "DISPLAYS=1".
// It is read only once the whole name has matched, so a shorter entry is not overrun.
bool Named(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

// Dropped from the child's environment: the displays, and what the launch sets anew.
bool Dropped(const char* entry, const Launch::Variables& replaced) {
  if (Named(entry, "DISPLAY") || Named(entry, "WAYLAND_DISPLAY")) return true;
  for (const auto& variable : replaced) {
    if (Named(entry, variable.first)) return true;
  }
  return false;
}

// Pipes, not files, take the child's output: a file-size limit on the child
// must not cut off its report.
void OpenPipe(int ends[2]) {
  // Close-on-exec keeps these descriptors out of the started program; the copies that dup2 puts on
  // 1 and 2 do not carry the flag. Only the read end becomes nonblocking, so the child's own
  // writes still wait for room.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
}

void DrainInto(int descriptor, std::string& text) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // An empty pipe (EAGAIN), end of file and a real error all end the pass; what arrives later
      // is left for the next call.
      return;
    }
  }
}

}  // namespace

std::filesystem::path ProgramPath() {
  const char* program = std::getenv("DIGITRUN_PROGRAM");
  if (program == nullptr || *program == '\0') throw std::runtime_error("DIGITRUN_PROGRAM is not set");
  return program;
}

std::filesystem::path PreloadableProgramPath() {
  const char* program = std::getenv("DIGITRUN_PRELOADABLE_PROGRAM");
  if (program == nullptr || *program == '\0') throw std::runtime_error("DIGITRUN_PRELOADABLE_PROGRAM is not set");
  return program;
}

Child::Child(const Launch& launch) {
  // Everything the child needs is built before the fork.
  const bool preloads = std::any_of(launch.environment.begin(), launch.environment.end(),
                                    [](const auto& variable) { return variable.first == "LD_PRELOAD"; });
  // A relative path here would be resolved after the chdir below, against the launch directory.
  const std::string program = (preloads ? PreloadableProgramPath() : ProgramPath()).string();
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Dropped(*entry, launch.environment)) variables.emplace_back(*entry);
  }
  for (const auto& [name, value] : launch.environment) variables.push_back(name + '=' + value);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  // The pointers lead into the strings, so variables must not change from here to the exec.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string argument0 = program;
  const std::string directory = launch.directory.string();
  int output[2];
  int error[2];
  OpenPipe(output);
  OpenPipe(error);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    const int input = ::open("/dev/null", O_RDONLY);
    // Statuses 120 to 124 tell which step of the launch failed, 124 being the exec itself; Wait
    // passes them on like the program's own.
    if (input < 0) ::_exit(120);
    ::dup2(input, 0);
    ::dup2(output[1], 1);
    ::dup2(error[1], 2);
    // The program must look after these itself, so it gets the defaults.
    static_cast<void>(std::signal(SIGPIPE, SIG_DFL));
    // An ignored signal would stay ignored across the exec.
    static_cast<void>(std::signal(SIGXFSZ, SIG_DFL));
    ::setpgid(0, 0);
    if (launch.fileSizeLimit) {
      const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    }
    if (launch.addressSpaceLimit) {
      const rlimit limit{*launch.addressSpaceLimit, *launch.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(122);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(123);
    char* argv[] = {argument0.data(), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(124);
  }
  ::close(output[1]);
  ::close(error[1]);
  outputPipe_ = output[0];
  errorPipe_ = error[0];
}

Child::~Child() {
  if (!waited_) {
    Kill();
    try {
      // Reaps the killed process, so that no zombie is left. An exception must not leave the
      // destructor.
      Wait();
    } catch (const std::exception&) {
      // Already ending a failed test; the process is killed either way.
    }
  }
  ::close(outputPipe_);
  ::close(errorPipe_);
}

void Child::Drain() {
  DrainInto(outputPipe_, output_);
  DrainInto(errorPipe_, error_);
}

void Child::Kill() const {
  if (!waited_) ::kill(pid_, SIGKILL);
}

Outcome Child::Wait(std::chrono::milliseconds limit) {
  Outcome outcome;
  // The first call took the text and the status, so a later one gets the default outcome, with
  // status -1.
  if (waited_) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    // Kills once, then keeps looping until the process is reaped. The group kill also reaches
    // descendants; the second covers a child that has not yet run setpgid. Such a run ends with
    // exitStatus -1, signal 9 and timedOut true.
    if (!outcome.timedOut && std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
    }
    Drain();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  waited_ = true;
  // Fetches what was written between the last pass and the exit.
  Drain();
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.standardOutput = std::move(output_);
  outcome.standardError = std::move(error_);
  return outcome;
}

Outcome RunToEnd(const Launch& launch, std::chrono::milliseconds limit) {
  Child child(launch);
  return child.Wait(limit);
}

}  // namespace digitrun::faults
