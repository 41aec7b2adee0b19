// Under any address-space limit, and whenever memory runs short, a run
// completes rightly or reports EOutOfMemory with status 1: never a crash,
// never a wrong result.

#include <string>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

// A line far longer than any buffer, then many short ones.
std::string LongLineThenShortOnes() { return std::string(300000, '7') + "\r\n" + MakeInput(200000, 31, 24); }

// How the runs of a sweep ended, each checked as it is counted.
struct Tally {
  int notLoaded = 0;
  int outOfMemory = 0;
  int completed = 0;

  void Count(const Outcome& outcome, const std::string& out, const std::string& expected, const std::string& stale,
             const std::string& what) {
    if (outcome.exitStatus == 127) {
      // The dynamic loader gave up before the program began ("error while
      // loading shared libraries", or its bare "out of memory").
      ++notLoaded;
      EXPECT_EQ(outcome.standardError.find("Application Error"), std::string::npos) << what;
      EXPECT_EQ(out, stale) << what;
    } else if (outcome.exitStatus == 0) {
      ++completed;
      EXPECT_TRUE(EndedCleanly(outcome)) << what;
      EXPECT_EQ(out, expected) << what;
    } else {
      ++outOfMemory;
      EXPECT_TRUE(EndedWithReport(outcome, "EOutOfMemory", "Out of memory.")) << what;
      EXPECT_TRUE(out == stale || StartsWith(expected, out)) << what;
    }
  }
};

TEST(MemoryLimitTest, EveryLimitGivesTheRightOutputOrTheOutOfMemoryReport) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit swept here";
#endif
  ScratchDirectory scratch;
  const std::string input = LongLineThenShortOnes();
  const std::string expected = testing::ReferenceOutput(input);
  WriteFile(scratch / "in.txt", input);
  const std::string stale = "stale";

  Tally tally;
  for (rlim_t limit = 2 << 20; limit <= 16 << 20; limit += 16 << 10) {
    WriteFile(scratch / "out.txt", stale);
    Launch launch{scratch.Path()};
    launch.addressSpaceLimit = limit;
    const Outcome outcome = RunToEnd(launch);
    tally.Count(outcome, ReadFile(scratch / "out.txt").value_or("<missing>"), expected, stale,
                "limit " + std::to_string(limit));
  }
  std::cout << "address-space limits: " << tally.notLoaded << " not loaded, " << tally.outOfMemory
            << " out of memory, " << tally.completed << " completed\n";
  // The sweep must cross the edge where memory runs out.
  EXPECT_GT(tally.outOfMemory, 0);
  EXPECT_GT(tally.completed, 0);
}

// Memory short for a few requests, wherever in the run that begins: among the
// cases are those where the emergency store for exceptions was never made and
// a failed request's std::bad_alloc finds no memory either, while a small
// request right after it would be served again.
TEST(MemoryLimitTest, MemoryShortForAWhileGivesTheRightOutputOrTheOutOfMemoryReport) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocator serves the program's requests, not the C library's malloc";
#endif
  ScratchDirectory scratch;
  const std::string input = LongLineThenShortOnes();
  const std::string expected = testing::ReferenceOutput(input);
  WriteFile(scratch / "in.txt", input);
  const std::string stale = "stale";

  Tally tally;
  // -1: memory never comes back.
  for (const int failures : {1, 2, 3, 4, 5, 6, -1}) {
    for (int skip = 0; skip <= 12; ++skip) {
      WriteFile(scratch / "out.txt", stale);
      const Launch::Variables shortage = {{"DIGITRUN_FAULT_MALLOC_SKIP", std::to_string(skip)},
                                          {"DIGITRUN_FAULT_MALLOC_FAILURES", std::to_string(failures)}};
      const Outcome outcome = RunToEnd(Launch{scratch.Path(), MemoryShimEnvironment(shortage)});
      tally.Count(outcome, ReadFile(scratch / "out.txt").value_or("<missing>"), expected, stale,
                  "after " + std::to_string(skip) + " requests, " + std::to_string(failures) + " fail");
    }
  }
  EXPECT_EQ(tally.notLoaded, 0);
  // The sweep must reach both the runs that memory suffices for and those it does not.
  EXPECT_GT(tally.outOfMemory, 0);
  EXPECT_GT(tally.completed, 0);
}

}  // namespace
}  // namespace digitrun::faults
