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
  static char text[1152];
  const auto offset = static_cast<std::uint32_t>(CallerAddress() - host::ModuleLoadAddress());
  const std::string_view module = ReportModuleName();
  if (std::snprintf(text, sizeof text, "Exception EOutOfMemory in module %.*s at %08X.\r\nOut of memory.\r\n",
                    static_cast<int>(module.size()), module.data(), static_cast<unsigned>(offset)) > 0) {
    host::ShowFailureReport(kFailureReportTitle, text);
  }
  std::_Exit(1);
}

}  // namespace

void InstallOutOfMemoryReport() { runtimeHandler = std::set_terminate(&ReportExhaustedMemory); }

}  // namespace digitrun
