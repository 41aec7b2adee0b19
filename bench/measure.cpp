// Runs one command and reports what it cost:
//   digitrun_bench_measure DIR STDOUT LIMIT_S PROGRAM [ARGUMENT...]
// The command runs in DIR with stdin from /dev/null and stdout to the file
// STDOUT, taken from DIR if relative (or /dev/null for "-"); it is killed after LIMIT_S seconds (0: no
// limit). Prints one line: the exit status (128 + the signal if one ended it),
// wall seconds, user seconds, system seconds and peak resident KiB.
//
// The times come from wait4 to the microsecond (GNU time prints CPU time to
// the hundredth only, too coarse for inputs of a few MiB). The peak does too:
// the child is forked from this small program, so the copy it starts as
// counts little towards its peak, unlike a child of a large interpreter.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

volatile sig_atomic_t child = 0;

void StopChild(int /*signal*/) {
  if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void RunChild(const char* directory, const char* output, char** argv) {
  if (chdir(directory) != 0) {
    std::perror(directory);
    _exit(127);
  }
  const int input = open("/dev/null", O_RDONLY);
  const int out = std::strcmp(output, "-") == 0 ? open("/dev/null", O_WRONLY)
                                                 : open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || out < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0) {
    std::perror("measure: setting up the child");
    _exit(127);
  }
  close(input);
  close(out);
  execvp(argv[0], argv);
  std::perror(argv[0]);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DIR STDOUT LIMIT_S PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const unsigned limit = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  struct sigaction action{};
  action.sa_handler = StopChild;
  sigaction(SIGALRM, &action, nullptr);

  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) RunChild(argv[1], argv[2], argv + 4);
  child = pid;
  if (limit > 0) alarm(limit);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 1;
    }
  }
  const double wall = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%d %.6f %.6f %.6f %ld\n", code, wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss);
  return 0;
}
