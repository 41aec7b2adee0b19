#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "../host.h"
#include "deadline_io.h"
#include "display_probe.h"
#include "standard_streams.h"

extern char** environ;

namespace digitrun::host {

namespace {

// The box shows line breaks as the report's CR LF pairs stand for them.
std::string WithLineFeeds(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

enum class Ending { kNotStarted, kOk, kOther };

// The PATH to search: the variable, or the system's own default without it.
std::string SearchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
  if (!fallback.empty()) {
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();  // the terminating NUL
  }
  return fallback;
}

// The full path of the first executable file of that name in an absolute
// PATH entry, or nothing. An empty or relative entry stands for the working
// directory, which holds the run's data, never programs to run.
std::string FindProgram(const std::string& name) {
  const std::string path = SearchPath();
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && path[start] == '/') {
      const std::string candidate = path.substr(start, end - start) + "/" + name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

// Runs the program directly, never through a shell, with its standard streams
// on /dev/null, and waits for it.
Ending RunAndWait(const std::vector<std::string>& arguments) {
  const std::string program = FindProgram(arguments[0]);
  if (program.empty()) return Ending::kNotStarted;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (const int stream : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The run ignores these for itself; the dialog gets the defaults back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Ending::kNotStarted;

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Ending::kOther;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::kOk : Ending::kOther;
}

// Whether the report was shown and then confirmed with OK. Each program's
// OK ends it with status 0; any other ending (an error, such as a display it
// may not use, the window closed, a signal) may mean that no one saw it.
// The next program is tried only when one could not be started at all.
bool ShowInDialog(std::string_view title, std::string_view text) {
  if (!GraphicalSessionReachable()) return false;
  const std::string body = WithLineFeeds(text);
  const std::string titleText(title);
  // The text is passed as it stands: with markup off, zenity and xmessage
  // show every character, backslashes included, as it is.
  const std::vector<std::string> zenity = {"zenity",   "--error",   "--no-markup", "--no-wrap", "--modal",
                                           "--title=" + titleText, "--text=" + body};
  // kdialog guesses rich text from tags and entities and has no switch for it.
  const bool plainForKdialog = body.find_first_of("<&") == std::string::npos;
  const std::vector<std::string> kdialog = {"kdialog", "--title", titleText, "--error", body};
  const std::vector<std::string> xmessage = {"xmessage", "-title", titleText, "-buttons", "OK:0",
                                             "-default", "OK",     "-center",  body};

  for (const std::vector<std::string>* program : {&zenity, &kdialog, &xmessage}) {
    if (program == &kdialog && !plainForKdialog) continue;
    const Ending ending = RunAndWait(*program);
    if (ending != Ending::kNotStarted) return ending == Ending::kOk;
  }
  return false;
}

// How long the report may wait in all for room on a standard error that is
// full (a pipe whose reader is slow, or gone for good): long enough for a
// reader that is there, bounded for one that never reads.
constexpr std::chrono::milliseconds kRoomWait{5000};

// Writes all bytes; false when standard error fails, or finds no room before
// the deadline. Each write waits until poll finds room, and gives at most
// PIPE_BUF bytes, which a pipe with room takes without blocking: a standard
// error in blocking mode then holds the run no longer than one that does
// not block.
bool WriteToStandardError(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!WaitFor(STDERR_FILENO, POLLOUT, deadline)) return false;
    const ssize_t put = ::write(STDERR_FILENO, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return false;  // nowhere left to say it
    }
  }
  return true;
}

}  // namespace

void ShowFailureReport(std::string_view title, std::string_view text) noexcept {
  try {
    if (ShowInDialog(title, text)) return;
  } catch (...) {
    // Out of memory for the dialog's arguments: standard error needs none.
  }
  if (!StandardErrorTakesReport()) return;
  const Clock::time_point deadline = Clock::now() + kRoomWait;
  if (WriteToStandardError(title, deadline) && WriteToStandardError("\r\n", deadline)) {
    WriteToStandardError(text, deadline);
  }
}

}  // namespace digitrun::host
