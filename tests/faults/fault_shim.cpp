// Loaded with LD_PRELOAD into the program under test: makes its reads of
// "in.txt", its writes to "out.txt" or its close of "out.txt" fail the way a
// failing disk would, where the system offers no honest way to provoke it.
//
//   DIGITRUN_FAULT_READ_LIMIT=N    reads of in.txt serve its first N bytes, then
//                                  fail
//   DIGITRUN_FAULT_READ_ERRNO=E    ... with errno E (default EIO)
//   DIGITRUN_FAULT_WRITE_LIMIT=N   writes to out.txt take N bytes in all, then fail
//   DIGITRUN_FAULT_WRITE_ERRNO=E   ... with errno E (default ENOSPC); with 0 they
//                                  take no byte and report no error, as a
//                                  device with no room left may
//   DIGITRUN_FAULT_CLOSE_ERRNO=E   closing out.txt closes it, then fails with E
//   DIGITRUN_FAULT_READ_INTERRUPTS=N   N reads of in.txt, every other one from
//                                  the first, are interrupted (EINTR) before
//                                  they take a byte
//   DIGITRUN_FAULT_WRITE_INTERRUPTS=N  the same for writes to out.txt
//   DIGITRUN_FAULT_HIDE_EXECFN=1   getauxval knows no AT_EXECFN, as a system
//                                  that records no path at exec
//
// A run makes no file operation after the first that failed: a read, write or
// close of in.txt or out.txt after an injected failure aborts the process.

#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Declared here rather than through <unistd.h>, which declares read, write and
// close as well, with parameter names of its own.
extern "C" ssize_t readlink(const char* path, char* into, size_t capacity);
extern "C" off_t lseek(int descriptor, off_t offset, int whence);

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);

long Setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

// Whether descriptor is open on a file of that name, in whatever directory.
bool IsFile(int descriptor, const char* name) {
  char link[64];
  char target[4096];
  std::strcpy(link, "/proc/self/fd/");
  char digits[16];
  int length = 0;
  for (unsigned rest = static_cast<unsigned>(descriptor);; rest /= 10) {
    digits[length++] = static_cast<char>('0' + rest % 10);
    if (rest < 10) break;
  }
  auto at = std::strlen(link);
  while (length > 0) link[at++] = digits[--length];
  link[at] = '\0';
  const int saved = errno;
  const ssize_t got = ::readlink(link, target, sizeof target - 1);
  errno = saved;
  if (got <= 0) return false;
  target[got] = '\0';
  const char* base = std::strrchr(target, '/');
  return std::strcmp(base != nullptr ? base + 1 : target, name) == 0;
}

long writeTaken = 0;
bool failed = false;

// Whether this call is one to interrupt: every other one from the first, as
// long as the setting's count lasts.
bool Interrupt(const char* setting, long& calls, int descriptor, const char* name) {
  const long count = Setting(setting, 0);
  if (calls >= 2 * count || !IsFile(descriptor, name) || calls++ % 2 != 0) return false;
  errno = EINTR;
  return true;
}

long readCalls = 0;
long writeCalls = 0;

// What a run may never do: go on after a failed operation.
void RefuseAfterFailure(int descriptor) {
  if (failed && (IsFile(descriptor, "in.txt") || IsFile(descriptor, "out.txt"))) std::abort();
}

}  // namespace

extern "C" {

ssize_t read(int descriptor, void* into, size_t capacity) {
  static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  const long limit = Setting("DIGITRUN_FAULT_READ_LIMIT", -1);
  if (Interrupt("DIGITRUN_FAULT_READ_INTERRUPTS", readCalls, descriptor, "in.txt")) return -1;
  if (limit < 0 || !IsFile(descriptor, "in.txt")) return real(descriptor, into, capacity);
  RefuseAfterFailure(descriptor);
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position >= limit) {
    failed = true;
    errno = static_cast<int>(Setting("DIGITRUN_FAULT_READ_ERRNO", EIO));
    return -1;
  }
  const auto allowed = static_cast<size_t>(limit - position);
  return real(descriptor, into, capacity < allowed ? capacity : allowed);
}

ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  RefuseAfterFailure(descriptor);
  if (Interrupt("DIGITRUN_FAULT_WRITE_INTERRUPTS", writeCalls, descriptor, "out.txt")) return -1;
  const long limit = Setting("DIGITRUN_FAULT_WRITE_LIMIT", -1);
  if (limit < 0 || !IsFile(descriptor, "out.txt")) return real(descriptor, bytes, count);
  if (writeTaken >= limit) {
    failed = true;
    const auto error = static_cast<int>(Setting("DIGITRUN_FAULT_WRITE_ERRNO", ENOSPC));
    if (error == 0) return 0;
    errno = error;
    return -1;
  }
  const auto allowed = static_cast<size_t>(limit - writeTaken);
  const ssize_t put = real(descriptor, bytes, count < allowed ? count : allowed);
  if (put > 0) writeTaken += put;
  return put;
}

int close(int descriptor) {
  static const auto real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  // A file open at a failure stays open until the process ends.
  RefuseAfterFailure(descriptor);
  const long error = Setting("DIGITRUN_FAULT_CLOSE_ERRNO", 0);
  if (error == 0 || !IsFile(descriptor, "out.txt")) return real(descriptor);
  real(descriptor);
  errno = static_cast<int>(error);
  return -1;
}

unsigned long getauxval(unsigned long type) {
  static const auto real = reinterpret_cast<unsigned long (*)(unsigned long)>(dlsym(RTLD_NEXT, "getauxval"));
  if (type == AT_EXECFN && Setting("DIGITRUN_FAULT_HIDE_EXECFN", 0) != 0) {
    errno = ENOENT;
    return 0;
  }
  return real(type);
}

}  // extern "C"
