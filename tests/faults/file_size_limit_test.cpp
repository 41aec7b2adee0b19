// A file-size limit makes a write fail with EFBIG: the run reports it, and is
// never killed by the signal that such a write raises by default.

#include <string>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

TEST(FileSizeLimitTest, AWriteBeyondTheLimitIsReportedNotKilled) {
  ScratchDirectory scratch;
  const std::string input = MakeInput(2 << 20, 41, 24);
  const std::string expected = testing::ReferenceOutput(input);
  WriteFile(scratch / "in.txt", input);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{65536}, rlim_t{65537}, rlim_t{100000}}) {
    ASSERT_LT(limit, expected.size());
    const RunResult outcome = RunDigitrun({.directory = scratch.Path(), .fileSizeLimit = limit});
    EXPECT_TRUE(EndedWithReport(outcome, "EInOutError", "I/O error 223.")) << "limit " << limit;
    EXPECT_EQ(ReadFile(scratch / "out.txt"), expected.substr(0, limit)) << "limit " << limit;
  }
  EXPECT_TRUE(EndedCleanly(RunDigitrun({.directory = scratch.Path(), .fileSizeLimit = expected.size()})));
  EXPECT_EQ(ReadFile(scratch / "out.txt"), expected);
}

}  // namespace
}  // namespace digitrun::faults
