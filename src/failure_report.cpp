/*
 * Composes the text of a failure report and passes it to the host to show. The usual path builds a
 * std::string; if that throws, the same wording is formatted into a static buffer, so a change to
 * one format must be made in the other too.
 */
#include "failure_report.h"

#include <cstdio>

#include "exceptions.h"
#include "host/host.h"

namespace digitrun {

std::string_view ReportModuleName() noexcept {
  // Static so that the returned view outlives the call; every call writes the same buffer again.
  static char name[1024];
  const std::size_t length = host::ModuleFileName(name, sizeof name);
  return {name, length};
}

std::string FailureReportText(std::string_view className, std::string_view moduleName,
                              std::uint32_t codeOffset, std::string_view message) {
  // Eight digits and the terminating NUL.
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

namespace {
// The offset is taken within the image, so it wraps to 32 bits by design.
std::uint32_t CodeOffset(std::uintptr_t address) {
  // For example, address 0x401234 in an image loaded at 0x400000 gives 00001234.
  return static_cast<std::uint32_t>(address - host::ModuleLoadAddress());
}
}  // namespace

std::string FailureReportText(const Exception& failure) {
  return FailureReportText(failure.ClassName(), ReportModuleName(), CodeOffset(failure.RaisedAt()), failure.Message());
}

void ShowFailureReportWithoutMemory(std::string_view className, std::uintptr_t raisedAt,
                                    std::string_view message) noexcept {
  static char text[1280];
  const bool mark = !message.empty() && message.back() != '.';
  const std::string_view module = ReportModuleName();
  // The views need not end in a NUL, so each length is passed as a precision.
  const int length = std::snprintf(text, sizeof text, "Exception %.*s in module %.*s at %08X.\r\n%.*s%s\r\n",
                                   static_cast<int>(className.size()), className.data(),
                                   static_cast<int>(module.size()), module.data(),
                                   static_cast<unsigned>(CodeOffset(raisedAt)), static_cast<int>(message.size()),
                                   message.data(), mark ? "." : "");
  // snprintf returns the uncut length, which may exceed the buffer, so it serves only as a success
  // test; the NUL in text marks the end.
  if (length > 0) host::ShowFailureReport(kFailureReportTitle, text);
}

void ShowFailureReport(const Exception& failure) noexcept {
  try {
    host::ShowFailureReport(kFailureReportTitle, FailureReportText(failure));
    return;
  } catch (...) {
    // Too little memory left even for the report's text.
  }
  ShowFailureReportWithoutMemory(failure.ClassName(), failure.RaisedAt(), failure.Message());
}

}  // namespace digitrun
