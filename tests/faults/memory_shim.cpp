// Loaded with LD_PRELOAD into the program under test: makes its calls of
// malloc fail for a while, as when memory is short and then is given back by
// another process, where an address-space limit alone leaves it to chance
// whether a failed request and the exception object it needs both fail.
//
//   DIGITRUN_FAULT_MALLOC_SKIP=N      the first N calls of malloc are served,
//                                     the ones after them fail
//   DIGITRUN_FAULT_MALLOC_FAILURES=K  ... K calls in all (default: every one),
//                                     then memory is there again
//
// Kept apart from the file shim: the sanitizers bring an allocator of their
// own, which a malloc handing on to the C library's would bypass.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's own allocator, which the failing malloc below hands on to.
extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {

long Setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  static const long skip = Setting("DIGITRUN_FAULT_MALLOC_SKIP", -1);
  static const long failures = Setting("DIGITRUN_FAULT_MALLOC_FAILURES", -1);
  static long calls = 0;
  const long call = calls++;
  if (skip >= 0 && call >= skip && (failures < 0 || call < skip + failures)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
