#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../host.h"
#include "error_map.h"
#include "standard_streams.h"

namespace digitrun::host {

namespace {

// A FIFO that no one reads fails its open for writing at once, as a pipe
// with no other end does on Windows, rather than wait for a reader for ever.
IoErrorCode OutputOpenFailure(const char* name, int error) {
  struct stat info {};
  if (error == ENXIO && ::stat(name, &info) == 0 && S_ISFIFO(info.st_mode)) return kPipeNotConnected;
  return WindowsCodeFromErrno(error);
}

int Descriptor(File file) { return static_cast<int>(file.handle); }

// Takes the lock at once or fails: a refused lock is the sharing violation.
IoErrorCode Lock(int descriptor, int kind) {
  while (::flock(descriptor, kind | LOCK_NB) != 0) {
    if (errno != EINTR) return WindowsCodeFromErrno(errno);
  }
  return kNoError;
}

}  // namespace

IoErrorCode OpenForReading(const char* name, File& file) {
  // A FIFO waits here for its writer, as its reads wait for its bytes.
  const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return WindowsCodeFromErrno(errno);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(descriptor);
    return WindowsCodeFromErrno(error);
  }
  // The shared lock stands for "others may read, not write".
  if (const IoErrorCode code = Lock(descriptor, LOCK_SH); code != kNoError) {
    ::close(descriptor);
    return code;
  }
  NoteRunFile(info);
  file.handle = descriptor;
  return kNoError;
}

IoErrorCode CreateForWriting(const char* name, File& file) {
  // No O_TRUNC: the file is emptied only once its exclusive lock is held, so a
  // refused lock leaves another run's output intact. O_NONBLOCK only for the
  // open, so that a FIFO without a reader fails it instead of waiting.
  const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) return OutputOpenFailure(name, errno);
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(descriptor);
    return WindowsCodeFromErrno(error);
  }
  if (const IoErrorCode code = Lock(descriptor, LOCK_EX); code != kNoError) {
    ::close(descriptor);
    return code;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    ::close(descriptor);
    return WindowsCodeFromErrno(error);
  }
  // Only a regular file is emptied; a FIFO or device is written as it is.
  // An empty one is left alone: on some file systems a truncation, even to
  // the size a file has, makes its close wait until all data written since
  // is handed to the disk.
  if (S_ISREG(info.st_mode) && info.st_size != 0) {
    while (::ftruncate(descriptor, 0) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::close(descriptor);
        return WindowsCodeFromErrno(error);
      }
    }
  }
  NoteRunFile(info);
  file.handle = descriptor;
  return kNoError;
}

IoErrorCode Read(File file, std::uint8_t* into, std::size_t capacity, std::size_t& count) {
  for (;;) {
    const ssize_t got = ::read(Descriptor(file), into, capacity);
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return kNoError;
    }
    if (errno != EINTR) {
      count = 0;
      return WindowsCodeFromErrno(errno);
    }
  }
}

IoErrorCode Write(File file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(Descriptor(file), bytes, count);
    if (put > 0) {
      bytes += put;
      count -= static_cast<std::size_t>(put);
    } else if (put == 0) {
      // Accepted, yet nothing taken: the run-time's "Disk full", not a code
      // of the system, which gave none.
      return kRuntimeDiskFull;
    } else if (errno != EINTR) {
      return WindowsCodeFromErrno(errno);
    }
  }
  return kNoError;
}

IoErrorCode Close(File& file) {
  const int descriptor = Descriptor(file);
  file.handle = -1;
  // The descriptor is gone after close even when it reports EINTR; never retry.
  if (::close(descriptor) != 0 && errno != EINTR) return WindowsCodeFromErrno(errno);
  return kNoError;
}

}  // namespace digitrun::host
