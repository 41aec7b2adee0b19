#include "failure_report.h"

#include <cstdio>

#include "exceptions.h"
#include "host/host.h"

namespace digitrun {

std::string_view ReportModuleName() noexcept {
  static char name[1024];
  const std::size_t length = host::ModuleFileName(name, sizeof name);
  return {name, length};
}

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
  return FailureReportText(failure.ClassName(), ReportModuleName(), offset, failure.Message());
}

void ShowFailureReport(const Exception& failure) noexcept {
  try {
    host::ShowFailureReport(kFailureReportTitle, FailureReportText(failure));
    return;
  } catch (...) {
    // Too little memory left even for the report's text: build it in place.
  }
  static char text[1280];
  const auto offset = static_cast<std::uint32_t>(failure.RaisedAt() - host::ModuleLoadAddress());
  const std::string& message = failure.Message();
  const bool mark = !message.empty() && message.back() != '.';
  const std::string_view module = ReportModuleName();
  const int length = std::snprintf(text, sizeof text, "Exception %.*s in module %.*s at %08X.\r\n%s%s\r\n",
                                   static_cast<int>(failure.ClassName().size()), failure.ClassName().data(),
                                   static_cast<int>(module.size()), module.data(), static_cast<unsigned>(offset),
                                   message.c_str(), mark ? "." : "");
  if (length > 0) host::ShowFailureReport(kFailureReportTitle, text);
}

}  // namespace digitrun
