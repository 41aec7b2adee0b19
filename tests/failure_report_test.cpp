/*
 * Pins the exact wording of failure messages and of the report built from them, down to padding,
 * end marks and CR LF.
 */
#include "failure_report.h"

#include <gtest/gtest.h>

#include "exceptions.h"

namespace digitrun {
namespace {

// Codes without a row of their own fall back to "I/O error" and the number, as 32 and 112 do. The
// largest 32-bit value must print unsigned, not as -1.
TEST(InOutErrorMessageTest, TableAndTheLastRow) {
  const std::pair<IoErrorCode, std::string> cases[] = {
      {2, "File not found"},        {3, "Invalid filename"},        {4, "Too many open files"},
      {5, "File access denied"},    {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {32, "I/O error 32"},          {112, "I/O error 112"},
      {0, "I/O error 0"},           {4294967295U, "I/O error 4294967295"}};
  for (const auto& [code, message] : cases) EXPECT_EQ(InOutErrorMessage(code), message);
}

TEST(FailureReportTextTest, FormatWithOffsetAndEndMark) {
  EXPECT_EQ(FailureReportText("EInOutError", "digitrun", 0x1A2B, "File not found"),
            "Exception EInOutError in module digitrun at 00001A2B.\r\nFile not found.\r\n");
  // The offset is padded to eight uppercase digits, and one with its top bit set must print
  // unchanged.
  EXPECT_EQ(FailureReportText("EOutOfMemory", "d.exe", 0xABCDEF01U, "Out of memory"),
            "Exception EOutOfMemory in module d.exe at ABCDEF01.\r\nOut of memory.\r\n");
}

// Only the last character counts: "Wait!" and a trailing space still get a period, "a.." gets no
// third one, and an empty message stays empty.
TEST(FailureReportTextTest, EndMarkOnlyWhereTheMessageLacksOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"Done.", "Done."}, {"Wait!", "Wait!."}, {"trailing ", "trailing ."}, {"", ""}, {"a..", "a.."}};
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(FailureReportText("E", "m", 0, message), "Exception E in module m at 00000000.\r\n" + shown + "\r\n");
  }
}

TEST(FailureReportTextTest, ExceptionCarriesClassMessageAndOffset) {
  const EInOutError failure(32, 0);
  EXPECT_EQ(failure.ClassName(), "EInOutError");
  // The exception's message has no end mark; the report text adds it.
  EXPECT_EQ(failure.Message(), "I/O error 32");
  EXPECT_EQ(EOutOfMemory(0).ClassName(), "EOutOfMemory");
  EXPECT_EQ(EOutOfMemory(0).Message(), "Out of memory");
}

}  // namespace
}  // namespace digitrun
