/*
 * Runs programs as a second user and keeps a file open in a separate process while a test runs.
 * Unprivileged runs go through a launcher copy and a Wine prefix of their own. A FileHolder talks
 * to its process through two flag files in the test directory: the constructor forks and waits for
 * the ready flag, and the destructor writes the release flag and reaps the process. Failures are
 * recorded in the current test rather than thrown, so callers check Holding() before relying on
 * the open file.
 */
#include "wine_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "run_checks.h"

namespace digitrun::wine {

namespace {

constexpr auto kHolderStartLimit = std::chrono::seconds(60);
constexpr auto kHolderStopLimit = std::chrono::seconds(30);

// Waits for the process to end, at most until the deadline; -1 if it has not.
int WaitUntil(pid_t process, std::chrono::steady_clock::time_point deadline) {
  // The process is polled before the clock is read, so a deadline of now means one check without
  // waiting. An exit gives its own status, death by a signal 128 plus its number (SIGKILL, 9,
  // gives 137), and a failed waitpid 255.
  for (;;) {
    int status = 0;
    const pid_t waited = ::waitpid(process, &status, WNOHANG);
    if (waited == process) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (waited < 0 && errno != EINTR) return 255;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string RequiredEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    ADD_FAILURE() << name << " is not set";
    return {};
  }
  return value;
}

std::vector<std::string> LauncherForEveryone() {
  // Declared before the launcher because its initializer copies into this directory. Both are
  // static, so the copy is made once and lasts until the test program ends.
  static const e2e::ScratchDirectory directory;
  static const std::vector<std::string> launcher = [] {
    std::vector<std::string> words = e2e::LauncherPrefix();
    // With no launcher there is nothing to copy, and commands start with the program itself.
    if (words.empty()) return words;
    const std::filesystem::path copy = directory / std::filesystem::path(words[0]).filename().string();
    std::error_code error;
    std::filesystem::copy_file(words[0], copy, error);
    if (!error) {
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec,
                                   error);
    }
    if (error) ADD_FAILURE() << "cannot copy " << words[0] << ": " << error.message();
    words[0] = copy.string();
    return words;
  }();
  return launcher;
}

e2e::RunResult RunAsUnprivilegedUser(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
  const std::string prefix = RequiredEnvironment("DIGITRUN_UNPRIVILEGED_WINEPREFIX");
  e2e::RunOptions options;
  options.directory = directory;
  options.unprivileged = true;
  // Wine refuses a prefix that belongs to another user, so this user has its own.
  options.environment = {{"WINEPREFIX", prefix}, {"HOME", prefix}};
  std::vector<std::string> command = LauncherForEveryone();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return e2e::RunCommand(command, options);
}

e2e::RunResult RunDigitrunAsUnprivilegedUser(const std::filesystem::path& directory) {
  return RunAsUnprivilegedUser({e2e::ProgramCopyForEveryone().string()}, directory);
}

FileHolder::FileHolder(const std::filesystem::path& directory, const std::string& file, const std::string& access,
                       const std::string& share) {
  static std::atomic<int> counter{0};
  // Process id and counter keep flags apart when holders share a directory: in process 4711 the
  // first gets "4711-0", the next "4711-1".
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
  readyFlag_ = directory / ("holder-ready-" + tag);
  releaseFlag_ = directory / ("holder-release-" + tag);

  std::vector<std::string> arguments = e2e::LauncherPrefix();
  // The flags go by file name only, since the child changes into the directory before it starts
  // the holder.
  for (const std::string& argument : {RequiredEnvironment("DIGITRUN_FILE_HOLDER"), file, access, share,
                                      readyFlag_.filename().string(), releaseFlag_.filename().string()}) {
    arguments.push_back(argument);
  }
  // These pointers lead into the strings of arguments, so that vector must be complete by now and
  // stay unchanged until execvp.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string where = directory.string();

  process_ = ::fork();
  if (process_ == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(nothing, 1) < 0 || ::dup2(nothing, 2) < 0 ||
        ::chdir(where.c_str()) != 0) {
      ::_exit(127);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (process_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kHolderStartLimit;
  while (!std::filesystem::exists(readyFlag_)) {
    // Notices a holder that ended before raising its flag, instead of waiting out the whole limit.
    const int status = WaitUntil(process_, std::chrono::steady_clock::now());
    if (status >= 0) {
      // The process is already reaped, so its id must not be waited for or signalled again; -1
      // makes the destructor return at once.
      process_ = -1;
      ADD_FAILURE() << "file_holder could not open " << file << " (status " << status << ")";
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "file_holder did not open " << file << " in time";
      // process_ stays set here, so the destructor still releases or kills the late holder.
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  holding_ = true;
}

FileHolder::~FileHolder() {
  if (process_ < 0) return;
  std::ofstream(releaseFlag_).put('x');
  const int status = WaitUntil(process_, std::chrono::steady_clock::now() + kHolderStopLimit);
  if (status < 0) {
    ::kill(process_, SIGKILL);
    // A killed child still has to be reaped, and its handle on the file is gone only once it has
    // ended.
    WaitUntil(process_, std::chrono::steady_clock::now() + kHolderStopLimit);
    ADD_FAILURE() << "file_holder did not let go in time";
  } else if (status != 0) {
    ADD_FAILURE() << "file_holder ended with status " << status;
  }
  // The error_code overloads keep a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(readyFlag_, ignored);
  std::filesystem::remove(releaseFlag_, ignored);
}

}  // namespace digitrun::wine
