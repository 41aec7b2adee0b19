// Under any address-space limit a run completes rightly, or reports
// EOutOfMemory with status 1: never a crash, never a wrong result.

#include <string>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

TEST(MemoryLimitTest, EveryLimitGivesTheRightOutputOrTheOutOfMemoryReport) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit swept here";
#endif
  ScratchDirectory scratch;
  // A line far longer than any buffer, then many short ones.
  const std::string input = std::string(300000, '7') + "\r\n" + MakeInput(200000, 31, 24);
  const std::string expected = testing::ReferenceOutput(input);
  WriteFile(scratch / "in.txt", input);
  const std::string stale = "stale";

  int notLoaded = 0;
  int outOfMemory = 0;
  int completed = 0;
  for (rlim_t limit = 2 << 20; limit <= 16 << 20; limit += 16 << 10) {
    WriteFile(scratch / "out.txt", stale);
    Launch launch{scratch.Path()};
    launch.addressSpaceLimit = limit;
    const Outcome outcome = RunToEnd(launch);
    const std::string out = ReadFile(scratch / "out.txt").value_or("<missing>");
    if (outcome.exitStatus == 127) {
      // The dynamic loader gave up before the program began ("error while
      // loading shared libraries", or its bare "out of memory").
      ++notLoaded;
      EXPECT_EQ(outcome.standardError.find("Application Error"), std::string::npos) << "limit " << limit;
      EXPECT_EQ(out, stale) << "limit " << limit;
    } else if (outcome.exitStatus == 0) {
      ++completed;
      EXPECT_TRUE(EndedCleanly(outcome)) << "limit " << limit;
      EXPECT_EQ(out, expected) << "limit " << limit;
    } else {
      ++outOfMemory;
      EXPECT_TRUE(EndedWithReport(outcome, "EOutOfMemory", "Out of memory.")) << "limit " << limit;
      EXPECT_TRUE(out == stale || StartsWith(expected, out)) << "limit " << limit;
    }
  }
  std::cout << "address-space limits: " << notLoaded << " not loaded, " << outOfMemory << " out of memory, "
            << completed << " completed\n";
  // The sweep must cross the edge where memory runs out.
  EXPECT_GT(outOfMemory, 0);
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace digitrun::faults
