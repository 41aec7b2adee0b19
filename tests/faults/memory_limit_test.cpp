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

  void Count(const RunResult& outcome, const std::string& out, const std::string& expected, const std::string& stale,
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

// A directory whose in.txt holds the long line and the short ones; each run
// starts over a stale out.txt and is counted in the tally.
class MemoryLimitTest : public ::testing::Test {
 protected:
  MemoryLimitTest() { WriteFile(scratch_ / "in.txt", input_); }

  void RunAndCount(RunOptions options, const std::string& what) {
    WriteFile(scratch_ / "out.txt", kStale);
    options.directory = scratch_.Path();
    const RunResult outcome = RunDigitrun(options);
    tally_.Count(outcome, ReadFile(scratch_ / "out.txt").value_or("<missing>"), expected_, kStale, what);
  }

  static constexpr const char* kStale = "stale";
  ScratchDirectory scratch_;
  const std::string input_ = LongLineThenShortOnes();
  const std::string expected_ = testing::ReferenceOutput(input_);
  Tally tally_;
};

TEST_F(MemoryLimitTest, EveryLimitGivesTheRightOutputOrTheOutOfMemoryReport) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit swept here";
#endif
  for (rlim_t limit = 2 << 20; limit <= 16 << 20; limit += 16 << 10) {
    RunAndCount({.addressSpaceLimit = limit}, "limit " + std::to_string(limit));
  }
  std::cout << "address-space limits: " << tally_.notLoaded << " not loaded, " << tally_.outOfMemory
            << " out of memory, " << tally_.completed << " completed\n";
  // The sweep must cross the edge where memory runs out.
  EXPECT_GT(tally_.outOfMemory, 0);
  EXPECT_GT(tally_.completed, 0);
}

// Memory short for a few requests, wherever in the run that begins: among the
// cases are those where the emergency store for exceptions was never made and
// a failed request's std::bad_alloc finds no memory either, while a small
// request right after it would be served again.
TEST_F(MemoryLimitTest, MemoryShortForAWhileGivesTheRightOutputOrTheOutOfMemoryReport) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocator serves the program's requests, not the C library's malloc";
#endif
  // -1: memory never comes back.
  for (const int failures : {1, 2, 3, 4, 5, 6, -1}) {
    for (int skip = 0; skip <= 12; ++skip) {
      const Environment shortage = {{"DIGITRUN_FAULT_MALLOC_SKIP", std::to_string(skip)},
                                          {"DIGITRUN_FAULT_MALLOC_FAILURES", std::to_string(failures)}};
      RunAndCount({.environment = MemoryShimEnvironment(shortage)},
                  "after " + std::to_string(skip) + " requests, " + std::to_string(failures) + " fail");
    }
  }
  EXPECT_EQ(tally_.notLoaded, 0);
  // The sweep must reach both the runs that memory suffices for and those it does not.
  EXPECT_GT(tally_.outOfMemory, 0);
  EXPECT_GT(tally_.completed, 0);
}

}  // namespace
}  // namespace digitrun::faults
