#include "out_of_memory_report.h"

#include <cstdlib>
#include <exception>

#include "exceptions.h"
#include "failure_report.h"
#include "io_check.h"

namespace digitrun {

namespace {

std::terminate_handler runtimeHandler = nullptr;

// The program starts no thread, rethrows only inside handlers and never calls
// std::terminate itself, so a terminate with no exception in flight comes from
// a throw whose exception object found no memory. A small free block may still
// be left then, so a probe alone would take it for some other failure.
bool NoExceptionObject() noexcept { return std::current_exception() == nullptr; }

bool MemoryExhausted() noexcept {
  // Called through a volatile pointer: a compiler may take a malloc whose block
  // is only freed again for one that succeeded, and drop the probe.
  static void* (*volatile const allocate)(std::size_t) = &std::malloc;
  void* const probe = allocate(256);
  std::free(probe);
  return probe == nullptr;
}

[[noreturn]] void ReportExhaustedMemory() noexcept {
  static bool entered = false;
  // Entered again: the report itself found no memory, and nothing is left to try.
  if (entered) std::_Exit(1);
  entered = true;
  if (!NoExceptionObject() && !MemoryExhausted()) {
    if (runtimeHandler != nullptr) runtimeHandler();
    std::abort();
  }
  ShowFailureReportWithoutMemory(EOutOfMemory::kClassName, CallerAddress(), EOutOfMemory::kMessage);
  std::_Exit(1);
}

}  // namespace

void InstallOutOfMemoryReport() { runtimeHandler = std::set_terminate(&ReportExhaustedMemory); }

}  // namespace digitrun
