/*
 * Runs a program as a child process and collects its output, its exit status or signal, and
 * whether it timed out. The RunningProcess constructor prepares arguments, environment and pipes,
 * then forks; RunChild sets up the child and executes the program. Wait() drains both pipes while
 * polling for the end and kills the child at the deadline. Once the child is reaped, reaped_ keeps
 * its process id from being used again. RunDigitrun and its helpers build the command from
 * environment variables.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace digitrun::e2e {

namespace {

// Used as both the group id and the user id.
constexpr uid_t kUnprivilegedId = 65534;

// An unset variable and an empty one look the same to callers.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::chrono::milliseconds DefaultTimeout() {
  const std::string seconds = EnvironmentValue("DIGITRUN_TIMEOUT_SECONDS");
  // Whole seconds: "90" gives 90000 ms. Text that doesn't start with a number makes stoll throw.
  if (!seconds.empty()) return std::chrono::milliseconds(std::stoll(seconds) * 1000);
  return std::chrono::seconds(60);
}

// The child's environment: ours, without a graphical session, then the changes.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  // The removals come first, so a test that sets DISPLAY in its options still gets it.
  Environment changes = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  changes.insert(changes.end(), options.environment.begin(), options.environment.end());

  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const auto& change : changes) {
    const std::string& name = change.first;
    // The "=" is part of the comparison, so changing DISPLAY leaves a variable such as DISPLAY_X
    // alone. Erasing before adding leaves a single entry for the name.
    std::erase_if(result, [&name](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.second) result.push_back(name + "=" + *change.second);
  }
  return result;
}

// Resolved before fork, so that the child only calls what is safe after it.
std::string ResolveExecutable(const std::string& name) {
  // Nothing is looked up for a name with a slash. If it is relative, it counts from the run's
  // directory, because the child changes there before execve.
  if (name.find('/') != std::string::npos) return name;
  std::istringstream path(EnvironmentValue("PATH"));
  for (std::string directory; std::getline(path, directory, ':');) {
    // An empty PATH entry means the current directory.
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // execve doesn't search PATH, so a command that wasn't found normally ends the child with 127.
  return name;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged. The
// closing null marks the end of the list for execve.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void WriteAll(int descriptor, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t put = ::write(descriptor, text, left);
    if (put <= 0) return;
    text += put;
    left -= static_cast<std::size_t>(put);
  }
}

// Set-up failures end the child with 126; a command that is not there, with
// 127.
[[noreturn]] void ChildFails(const char* what, int status = 126) {
  // Saved first, because the writes below may change errno.
  const int error = errno;
  WriteAll(STDERR_FILENO, "program_runner: ");
  WriteAll(STDERR_FILENO, what);
  WriteAll(STDERR_FILENO, " failed: ");
  WriteAll(STDERR_FILENO, std::strerror(error));
  WriteAll(STDERR_FILENO, "\n");
  ::_exit(status);
}

void SetLimit(int resource, const std::optional<rlim_t>& value, const char* what) {
  if (!value) return;
  // Sets the hard limit along with the soft one, so a program without privileges can't raise it
  // again.
  const rlimit limit{*value, *value};
  if (::setrlimit(resource, &limit) != 0) ChildFails(what);
}

// Everything the child needs, made before the fork: after it, the child only
// makes calls that are safe there.
struct ChildStart {
  // The pointers borrow from locals of the RunningProcess constructor. They stay valid in the
  // child, which has its own copy of that memory after the fork.
  const char* directory;
  const RunOptions& options;
  int outWrite;
  int errWrite;
  const char* executable;
  char* const* argv;
  char* const* envp;
};

// Never returns: it ends in the new program or in _exit, so the child can't run on into the test's
// own code. The standard streams are put in place first, so that later failures can be reported
// through the stderr pipe.
[[noreturn]] void RunChild(const ChildStart& start) {
  ::setpgid(0, 0);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The copies made by dup2 don't inherit close-on-exec, so they survive execve while the original
  // descriptors close. A failure here exits without a message, as stderr may not lead to the pipe
  // yet.
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(start.outWrite, STDOUT_FILENO) < 0 ||
      ::dup2(start.errWrite, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (::chdir(start.directory) != 0) ChildFails("chdir");
  if (start.options.unprivileged && ::geteuid() == 0) {
    // The groups must go before the user id: after setuid the process no longer has the right to
    // change them.
    if (::setgroups(0, nullptr) != 0) ChildFails("setgroups");
    if (::setgid(kUnprivilegedId) != 0) ChildFails("setgid");
    if (::setuid(kUnprivilegedId) != 0) ChildFails("setuid");
  }
  SetLimit(RLIMIT_FSIZE, start.options.fileSizeLimit, "setrlimit(RLIMIT_FSIZE)");
  SetLimit(RLIMIT_AS, start.options.addressSpaceLimit, "setrlimit(RLIMIT_AS)");
  // The test process may ignore signals; the program must look after these
  // itself, so it gets the defaults.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::execve(start.executable, start.argv, start.envp);
  // Reached only when execve has failed.
  ChildFails("execve", errno == ENOENT ? 127 : 126);
}

// Reads what is there; false once the stream has ended.
bool ReadAvailable(int descriptor, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

std::string Describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

}  // namespace

// A timeout of zero or less selects the default, and the clock starts before the set-up. When
// set-up fails, the test is marked as failed and child_ isn't assigned; Ended() and Kill() take a
// child_ of zero or less to mean that there is no process.
RunningProcess::RunningProcess(const std::vector<std::string>& arguments, const RunOptions& options)
    : description_(Describe(arguments)),
      timeout_(options.timeout.count() > 0 ? options.timeout : DefaultTimeout()),
      deadline_(std::chrono::steady_clock::now() + timeout_) {
  if (arguments.empty()) {
    ADD_FAILURE() << "no command to run";
    return;
  }
  // Copied because argv needs writable characters; the copies must live until the fork.
  std::vector<std::string> argumentCopy = arguments;
  std::vector<std::string> environmentStrings = ChildEnvironment(options);
  const std::vector<char*> argv = PointersTo(argumentCopy);
  const std::vector<char*> envp = PointersTo(environmentStrings);
  const std::string executable = ResolveExecutable(arguments[0]);
  const std::string directory = options.directory.empty() ? std::string(".") : options.directory.string();

  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts, which could
  // otherwise hold a pipe open after this child has ended.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return;
  }
  // After the fork the parent closes its write ends; while it held them, its reads would never see
  // the end of the streams.
  const pid_t child = ::fork();
  if (child == 0) {
    RunChild({directory.c_str(), options, outPipe[1], errPipe[1], executable.c_str(), argv.data(), envp.data()});
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  outRead_ = outPipe[0];
  errRead_ = errPipe[0];
  // Only the read ends become non-blocking. The write ends have flags of their own, so the program
  // still sees ordinary blocking pipes.
  for (const int descriptor : {outRead_, errRead_}) {
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  }
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  ::setpgid(child, child);  // also here, so the group exists before any kill
  child_ = child;
}

RunningProcess::~RunningProcess() {
  if (child_ > 0 && !reaped_) {
    Kill();
    // Waits for the killed child so that no zombie is left, and retries when a signal interrupts
    // the wait.
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (outRead_ >= 0) ::close(outRead_);
  if (errRead_ >= 0) ::close(errRead_);
}

void RunningProcess::Collect(int status) {
  // From here on Kill() does nothing: the system may give the process id to another process once
  // the child is reaped.
  reaped_ = true;
  // Whatever the child wrote before it ended is in the pipes now; a process it
  // left behind may hold them open, so this reads what is there and stops.
  ReadAvailable(outRead_, result_.standardOutput);
  ReadAvailable(errRead_, result_.standardError);
  if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
}

bool RunningProcess::Ended() {
  if (child_ <= 0 || reaped_) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs. When it returns the id, the child has
  // been reaped, so the status must be collected now.
  if (::waitpid(child_, &status, WNOHANG) != child_) return false;
  Collect(status);
  return true;
}

// Signals the whole group first, so that processes the child started there end too, then the child
// itself in case its group couldn't be made.
void RunningProcess::Kill() const {
  if (child_ <= 0 || reaped_) return;
  ::kill(-child_, SIGKILL);
  ::kill(child_, SIGKILL);
}

RunResult RunningProcess::Wait() {
  bool outOpen = true;
  bool errOpen = true;
  while (!Ended()) {
    // Checked only after Ended() has said no, so a child found to have ended counts as finished
    // even past the deadline.
    if (std::chrono::steady_clock::now() >= deadline_) {
      result_.timedOut = true;
      Kill();
      int status = 0;
      while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
      Collect(status);
      ADD_FAILURE() << "killed after " << timeout_.count() << " ms without ending: " << description_;
      break;
    }
    // poll skips an entry of -1. A stream that has ended would otherwise wake it at once each
    // time, and the loop would spin. The 20 ms limit brings the loop back to Ended() even when
    // another process keeps the pipes open.
    if (outOpen || errOpen) {
      // Drained meanwhile, so that a full pipe never stops the child; the
      // streams close when it ends, which wakes this at once.
      pollfd streams[2] = {{outOpen ? outRead_ : -1, POLLIN, 0}, {errOpen ? errRead_ : -1, POLLIN, 0}};
      ::poll(streams, 2, 20);
      if (outOpen) outOpen = ReadAvailable(outRead_, result_.standardOutput);
      if (errOpen) errOpen = ReadAvailable(errRead_, result_.standardError);
    } else {
      // Both closed: it is ending, or has closed them itself. A short nap, so
      // that a run's end is seen within a fraction of a millisecond.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return result_;
}

RunResult RunCommand(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunningProcess process(arguments, options);
  return process.Wait();
}

std::vector<std::string> DigitrunCommand() {
  std::vector<std::string> arguments = LauncherPrefix();
  arguments.push_back(ProgramPath().string());
  return arguments;
}

RunResult RunDigitrun(const RunOptions& options) {
  // An LD_PRELOAD entry without a value removes the variable, so it doesn't call for the
  // preloadable program.
  const bool preloads = std::any_of(options.environment.begin(), options.environment.end(), [](const auto& variable) {
    return variable.first == "LD_PRELOAD" && variable.second.has_value();
  });
  std::vector<std::string> arguments = LauncherPrefix();
  arguments.push_back((preloads ? PreloadableProgramPath() : ProgramPath()).string());
  return RunCommand(arguments, options);
}

std::filesystem::path ProgramPath() {
  const std::string program = EnvironmentValue("DIGITRUN_PROGRAM");
  // This marks the test as failed but doesn't stop it; the caller receives an empty path.
  if (program.empty()) ADD_FAILURE() << "DIGITRUN_PROGRAM names no program";
  return program;
}

std::filesystem::path PreloadableProgramPath() {
  const std::string program = EnvironmentValue("DIGITRUN_PRELOADABLE_PROGRAM");
  if (program.empty()) ADD_FAILURE() << "DIGITRUN_PRELOADABLE_PROGRAM names no program";
  return program;
}

std::vector<std::string> LauncherPrefix() {
  std::istringstream words(EnvironmentValue("DIGITRUN_LAUNCHER"));
  std::vector<std::string> prefix;
  // Splits at white space without regard to quotes, so an argument can't contain a space. An unset
  // variable gives an empty prefix, and the program is then started directly.
  for (std::string word; words >> word;) prefix.push_back(word);
  return prefix;
}

bool HostIsWindows() { return EnvironmentValue("DIGITRUN_HOST") == "windows"; }

std::string ProgramModuleName() { return ProgramPath().filename().string(); }

}  // namespace digitrun::e2e
