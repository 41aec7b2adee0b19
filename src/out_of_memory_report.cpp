#include "out_of_memory_report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "failure_report.h"
#include "host/host.h"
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
  // The module is named by the name it is built with: finding its file name
  // would need memory.
  static char text[128];
  const auto offset = static_cast<std::uint32_t>(CallerAddress() - host::ModuleLoadAddress());
  if (std::snprintf(text, sizeof text, "Exception EOutOfMemory in module digitrun at %08X.\r\nOut of memory.\r\n",
                    static_cast<unsigned>(offset)) > 0) {
    host::ShowFailureReport(kFailureReportTitle, text);
  }
  std::_Exit(1);
}

}  // namespace

void InstallOutOfMemoryReport() { runtimeHandler = std::set_terminate(&ReportExhaustedMemory); }

}  // namespace digitrun
