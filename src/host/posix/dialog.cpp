#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "../host.h"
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

// Runs the program directly, never through a shell, with its standard streams
// on /dev/null, and waits for it.
Ending RunAndWait(const std::vector<std::string>& arguments) {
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
  const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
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

void WriteToStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nowhere left to say it
    }
  }
}

}  // namespace

void ShowFailureReport(std::string_view title, std::string_view text) noexcept {
  try {
    if (ShowInDialog(title, text)) return;
  } catch (...) {
    // Out of memory for the dialog's arguments: standard error needs none.
  }
  if (!StandardErrorTakesReport()) return;
  WriteToStandardError(title);
  WriteToStandardError("\r\n");
  WriteToStandardError(text);
}

}  // namespace digitrun::host
