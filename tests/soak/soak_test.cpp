// Many runs in one directory: some killed at random moments, some racing each
// other. Nothing a run leaves is ever anything but a leading part of the
// right text, and the last complete run's output is whole.

#include <csignal>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::soak {
namespace {

using e2e::DigitrunCommand;
using e2e::RunDigitrun;
using e2e::RunningProcess;
using e2e::RunResult;
using faults::EndedCleanly;
using faults::EndedWithReport;
using faults::ReadFile;
using faults::ScratchDirectory;
using faults::StartsWith;
using namespace std::chrono_literals;

// Gives the wall-clock time of one undisturbed run, process start included, and leaves a finished
// out.txt behind. The check is an EXPECT because gtest's ASSERT macros can't be used in a function
// that returns a value.
std::chrono::microseconds TimeOneRun(const ScratchDirectory& scratch) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult outcome = RunDigitrun({.directory = scratch.Path()});
  EXPECT_TRUE(EndedCleanly(outcome));
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST(SoakTest, RunsKilledAtRandomMomentsLeaveALeadingPart) {
  ScratchDirectory scratch;
  const std::string input = faults::MakeInput(6 << 20, 81, 24);
  const std::string expected = testing::ReferenceOutput(input);
  faults::WriteFile(scratch / "in.txt", input);
  // Besides scaling the kill delays, this run puts a whole out.txt in place. A child killed before
  // it touches the file therefore leaves the previous round's content, which already passed the
  // leading-part check.
  const auto runTime = TimeOneRun(scratch);

  std::mt19937 random(82);
  int killed = 0;
  int cutShort = 0;
  int completed = 0;
  for (int round = 0; round < 400; ++round) {
    RunningProcess child(DigitrunCommand(), {.directory = scratch.Path(), .timeout = 60s});
    // About two rounds in three try a kill; the rest run to their end over whatever the last round
    // left.
    if (random() % 3 != 0) {
      // The window reaches a fifth past the measured time, so kills can land at any stage or too
      // late: 10000 us gives 12001, hence delays of 0 to 12000 us. The added 1 keeps the divisor
      // above zero.
      const auto window = static_cast<unsigned long>(runTime.count()) * 6 / 5 + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
      child.Kill();
    }
    const RunResult outcome = child.Wait();
    const std::string out = ReadFile(scratch / "out.txt").value_or("<missing>");
    // Sorted by how the child ended, not by whether Kill was called, since a child may finish
    // before the signal comes.
    if (outcome.signal == SIGKILL) {
      ++killed;
      if (out.size() < expected.size()) ++cutShort;
      ASSERT_TRUE(StartsWith(expected, out)) << "round " << round << ": killed run left " << out.size() << " bytes";
    } else {
      ++completed;
      ASSERT_TRUE(EndedCleanly(outcome)) << "round " << round;
      ASSERT_EQ(out, expected) << "round " << round;
    }
  }
  std::cout << "runs: " << killed << " killed (" << cutShort << " while writing), " << completed
            << " completed; one run takes " << runTime.count() << " us\n";
  // Without a short file the leading-part check would only have seen whole outputs.
  EXPECT_GT(cutShort, 0) << "no kill landed while out.txt was being written";
}

TEST(SoakTest, TwoRunsAtOnceInOneDirectoryNeverSpoilOutTxt) {
  ScratchDirectory scratch;
  const std::string input = faults::MakeInput(2 << 20, 91, 24);
  const std::string expected = testing::ReferenceOutput(input);
  faults::WriteFile(scratch / "in.txt", input);

  int bothCompleted = 0;
  int oneRefused = 0;
  for (int pair = 0; pair < 300; ++pair) {
    // Reset for each pair, so that the final comparison can't pass on the previous pair's output.
    faults::WriteFile(scratch / "out.txt", "stale");
    RunningProcess first(DigitrunCommand(), {.directory = scratch.Path(), .timeout = 60s});
    RunningProcess second(DigitrunCommand(), {.directory = scratch.Path(), .timeout = 60s});
    // Both are waited for before out.txt is read, so neither can still be writing it.
    const RunResult outcomes[] = {first.Wait(), second.Wait()};
    int refused = 0;
    for (const RunResult& outcome : outcomes) {
      if (outcome.exitStatus == 0) {
        ASSERT_TRUE(EndedCleanly(outcome)) << "pair " << pair;
      } else {
        ++refused;
        ASSERT_TRUE(EndedWithReport(outcome, "EInOutError", "I/O error 32.")) << "pair " << pair;
      }
    }
    // Losing the race is allowed for one run only; the other must finish and leave the whole text.
    ASSERT_LT(refused, 2) << "pair " << pair << ": both runs were refused";
    (refused == 0 ? bothCompleted : oneRefused) += 1;
    ASSERT_EQ(ReadFile(scratch / "out.txt"), expected) << "pair " << pair;
  }
  std::cout << "pairs: " << oneRefused << " raced (one refused with I/O error 32), " << bothCompleted
            << " both completed\n";
  // Pairs that merely ran one after the other would pass every check above without testing a
  // collision.
  EXPECT_GT(oneRefused, 0) << "no two runs ever overlapped";
}

}  // namespace
}  // namespace digitrun::soak
