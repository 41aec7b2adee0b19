#include "out_of_memory_report.h"

#include <cstdlib>
#include <exception>

#include "exceptions.h"
#include "failure_report.h"
#include "io_check.h"

namespace digitrun {

namespace {

std::terminate_handler runtimeHandler = nullptr;

bool MemoryExhausted() noexcept {
  void* const probe = std::malloc(256);
  std::free(probe);
  return probe == nullptr;
}

[[noreturn]] void ReportExhaustedMemory() noexcept {
  static bool entered = false;
  // Entered again: the report itself found no memory, and nothing is left to try.
  if (entered) std::_Exit(1);
  entered = true;
  if (!MemoryExhausted()) {
    if (runtimeHandler != nullptr) runtimeHandler();
    std::abort();
  }
  ShowFailureReportWithoutMemory(EOutOfMemory::kClassName, CallerAddress(), EOutOfMemory::kMessage);
  std::_Exit(1);
}

}  // namespace

void InstallOutOfMemoryReport() { runtimeHandler = std::set_terminate(&ReportExhaustedMemory); }

}  // namespace digitrun
