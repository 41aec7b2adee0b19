// Calls that a signal interrupts before they take a byte: a read of "in.txt",
// a write to "out.txt", the close of "out.txt" (which has closed it all the
// same). Each is continued, or for the close taken as done, never a failure.

#include <string>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

TEST(InterruptedCallTest, AnInterruptedReadWriteOrCloseIsNoFailure) {
  ScratchDirectory scratch;
  // Several reads long, and more results than the writer holds, so that
  // interruptions fall between reads and writes that took bytes.
  const std::string input = MakeInput(16 << 20, 41, 24);
  WriteFile(scratch / "in.txt", input);
  const std::string expected = testing::ReferenceOutput(input);
  const struct {
    const char* setting;
    const char* value;
  } cases[] = {
      {"DIGITRUN_FAULT_READ_INTERRUPTS", "6"},
      {"DIGITRUN_FAULT_WRITE_INTERRUPTS", "3"},
      {"DIGITRUN_FAULT_CLOSE_ERRNO", "4"},  // EINTR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const RunResult outcome =
        RunDigitrun({.directory = scratch.Path(), .environment = ShimEnvironment({{c.setting, c.value}})});
    EXPECT_TRUE(EndedCleanly(outcome));
    EXPECT_TRUE(ReadFile(scratch / "out.txt") == expected) << "out.txt is not the right text";
  }
}

}  // namespace
}  // namespace digitrun::faults
