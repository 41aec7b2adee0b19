#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "../host.h"
#include "standard_streams.h"

namespace digitrun::host {

namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// The run opens two files, each noted by its name and once it is open.
FileIdentity runFiles[4];
int runFileCount = 0;

}  // namespace

void OpenClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and every lower one is open by now.
    const int opened = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) {
      ::dup2(opened, stream);
      ::close(opened);
    }
  }
}

void NoteRunFile(const struct stat& info) {
  if (runFileCount < 4) runFiles[runFileCount++] = {info.st_dev, info.st_ino};
}

void NoteRunFile(const char* name) {
  struct stat info {};
  if (::stat(name, &info) == 0) NoteRunFile(info);
}

bool StandardErrorTakesReport() {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return false;
  // A terminal may be both the input and where the user reads the report.
  if (S_ISCHR(info.st_mode)) return true;
  for (int i = 0; i < runFileCount; ++i) {
    if (runFiles[i].device == info.st_dev && runFiles[i].inode == info.st_ino) return false;
  }
  return true;
}

// Standard descriptors first, before any file of the run is opened. Then a
// closed pipe or a file-size limit must fail the write, which the run then
// reports, rather than kill the process silently.
void PrepareProcess() {
  OpenClosedStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace digitrun::host
