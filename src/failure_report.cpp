#include "failure_report.h"

#include <cstdio>

#include "exceptions.h"
#include "host/host.h"

namespace digitrun {

std::string FailureReportText(std::string_view className, std::string_view moduleName,
                              std::uint32_t codeOffset, std::string_view message) {
  char offset[9];
  std::snprintf(offset, sizeof offset, "%08X", static_cast<unsigned>(codeOffset));
  std::string text = "Exception ";
  text += className;
  text += " in module ";
  text += moduleName;
  text += " at ";
  text += offset;
  text += ".\r\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

std::string FailureReportText(const Exception& failure) {
  // The offset is taken within the image, so it wraps to 32 bits by design.
  const auto offset = static_cast<std::uint32_t>(failure.RaisedAt() - host::ModuleLoadAddress());
  return FailureReportText(failure.ClassName(), host::ModuleFileName(), offset, failure.Message());
}

void ShowFailureReport(const Exception& failure) {
  host::ShowFailureReport(kFailureReportTitle, FailureReportText(failure));
}

}  // namespace digitrun
