#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace digitrun {

class Exception;

inline constexpr std::string_view kFailureReportTitle = "Application Error";

// The report's text: "Exception <class> in module <module> at <offset>.\r\n
// <message><mark>\r\n", the offset in eight uppercase hexadecimal digits and
// the mark a "." unless the message is empty or already ends with one.
std::string FailureReportText(std::string_view className, std::string_view moduleName,
                              std::uint32_t codeOffset, std::string_view message);

// The program's file name, without its directory. Takes no memory, so that a
// report made when memory has run out still names the module.
std::string_view ReportModuleName() noexcept;

// The report for a failure raised in this program.
std::string FailureReportText(const Exception& failure);

// Shows the report and waits until it is closed.
void ShowFailureReport(const Exception& failure) noexcept;

// The same report, its text built in a static buffer (cut to fit, should it
// not), for when no memory is left to build it in.
void ShowFailureReportWithoutMemory(std::string_view className, std::uintptr_t raisedAt,
                                    std::string_view message) noexcept;

}  // namespace digitrun
