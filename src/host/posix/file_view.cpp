#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "../host.h"
#include "error_map.h"

namespace digitrun::host {

namespace {

constexpr std::uint8_t kEndOfData = 0x1A;

// The mapped view, for the bus-error handler: a page of it that can no longer
// be given raises SIGBUS at the instruction that touches it.
std::atomic<std::uintptr_t> viewStart{0};
std::atomic<std::uintptr_t> viewEnd{0};
volatile std::sig_atomic_t viewFailed = 0;
struct sigaction previousAction {};
bool handlerInstalled = false;
// Asked once, before the handler can run: sysconf is not safe in a handler.
std::size_t pageSize = 0;

// A view's length in whole pages, as it is mapped and unmapped.
std::size_t MappedLength(std::size_t size) { return (size + pageSize - 1) / pageSize * pageSize; }

// A failed page of the view, and every page after it, is replaced by bytes 26:
// the scan in progress ends there instead of the process, and the reader,
// finding the view failed, reads those bytes again from the file.
void OnBusError(int signal, siginfo_t* info, void* context) {
  (void)signal;
  (void)context;
  const int savedErrno = errno;
  auto* const fault = static_cast<std::uint8_t*>(info->si_addr);
  const auto at = reinterpret_cast<std::uintptr_t>(fault);
  const std::uintptr_t start = viewStart.load();
  const std::uintptr_t end = viewEnd.load();
  if (at >= start && at < end) {
    const std::uintptr_t pageMask = pageSize - 1;
    std::uint8_t* const page = fault - (at & pageMask);
    const std::size_t length = end - (at & ~pageMask);
    // Anonymous memory, which stays mapped as part of the view until it is unmapped.
    // cppcheck-suppress invalidFunctionArg
    void* const replaced = ::mmap(page, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (replaced != MAP_FAILED) {
      std::memset(replaced, kEndOfData, length);
      viewFailed = 1;
      errno = savedErrno;
      // cppcheck-suppress memleak
      return;
    }
  }
  // Not a page of the view: the fault stands, with the action there was before,
  // when the instruction is tried again.
  ::sigaction(SIGBUS, &previousAction, nullptr);
  errno = savedErrno;
}

bool InstallHandler() {
  if (handlerInstalled) return true;
  pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &previousAction) != 0) return false;
  handlerInstalled = true;
  return true;
}

}  // namespace

IoErrorCode MapView(File file, std::uint64_t offset, std::size_t length, std::size_t least, FileView& view) {
  view = {};
  const int descriptor = static_cast<int>(file.handle);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return WindowsCodeFromErrno(errno);
  if (!S_ISREG(info.st_mode) || offset % kViewAlignment != 0) return kNotSupported;
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (offset >= fileSize || fileSize - offset <= least || length == 0) return kNoError;
  const std::size_t size = fileSize - offset < length ? static_cast<std::size_t>(fileSize - offset) : length;
  if (!InstallHandler()) return WindowsCodeFromErrno(errno);
  // Not populated at once: each thread that scans a part of the view then
  // maps its own pages as it touches them, at the same time as the other.
  void* const at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, static_cast<off_t>(offset));
  if (at == MAP_FAILED) return WindowsCodeFromErrno(errno);
  viewFailed = 0;
  viewStart.store(reinterpret_cast<std::uintptr_t>(at));
  viewEnd.store(reinterpret_cast<std::uintptr_t>(at) + MappedLength(size));
  view = {static_cast<const std::uint8_t*>(at), size};
  return kNoError;
}

bool ViewFailed(const FileView& view) {
  return view.bytes != nullptr && reinterpret_cast<std::uintptr_t>(view.bytes) == viewStart.load() &&
         viewFailed != 0;
}

void Unmap(FileView& view) {
  if (view.bytes == nullptr) return;
  if (reinterpret_cast<std::uintptr_t>(view.bytes) == viewStart.load()) {
    viewStart.store(0);
    viewEnd.store(0);
  }
  ::munmap(const_cast<std::uint8_t*>(view.bytes), MappedLength(view.size));
  view = {};
}

}  // namespace digitrun::host
