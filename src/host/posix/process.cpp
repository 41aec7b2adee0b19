#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "../../run_file_names.h"
#include "../host.h"
#include "module.h"
#include "standard_streams.h"

namespace digitrun::host {

namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// The two files that the run has opened.
FileIdentity runFiles[2];
int runFileCount = 0;

// The names the run's files have, whichever of them it came to open.
constexpr const char* kRunFileNames[] = {kInputName, kOutputName};

bool SameFile(const FileIdentity& file, const struct stat& info) {
  return file.device == info.st_dev && file.inode == info.st_ino;
}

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
  if (runFileCount < 2) runFiles[runFileCount++] = {info.st_dev, info.st_ino};
}

bool StandardErrorTakesReport() {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return false;
  // A terminal may be both the input and where the user reads the report.
  if (S_ISCHR(info.st_mode)) return true;
  for (int i = 0; i < runFileCount; ++i) {
    if (SameFile(runFiles[i], info)) return false;
  }
  // And the files the names give now: a step that failed may have left one
  // unopened, and so unnoted, that standard error is ("2>>out.txt" with no
  // in.txt).
  for (const char* name : kRunFileNames) {
    struct stat named {};
    if (::stat(name, &named) == 0 && SameFile({named.st_dev, named.st_ino}, info)) return false;
  }
  return true;
}

// Standard descriptors first, before any file of the run is opened. Then a
// closed pipe or a file-size limit must fail the write, which the run then
// reports, rather than kill the process silently.
void PrepareProcess(const char* invokedAs) {
  NoteInvocationName(invokedAs);
  OpenClosedStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace digitrun::host
