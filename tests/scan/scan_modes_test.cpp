// The rule that picks the vector kernels' next mode, held to what the block
// loop needs of it: no round of modes that take nothing without the general
// path, which always takes a byte or ends the loop; no hand-back to a dearer
// mode; and no mode that would refuse the open line's run at once.

#include <gtest/gtest.h>

#include <array>

#define DIGITRUN_SCAN_ISA tests  // the shared kernel headers, in a namespace of the test's own
#include "scan/scan_modes.h"

namespace digitrun {
namespace {

using scan::tests::Ladder;
using scan::tests::Mode;
using scan::tests::Next;
using scan::tests::Outcome;
using scan::tests::Start;

// The kernels' ladders: SSE2, AVX2 and NEON, and AVX-512.
constexpr std::array<Ladder, 2> kLadders{{{Mode::Tiny, Mode::Short, Mode::Nested},
                                          {Mode::Tiny, Mode::NestedUpTo8, Mode::NestedAll}}};

// Where a mode stands, cheapest first, the general path after the ladder.
int Rung(const Ladder& ladder, Mode mode) {
  if (mode == ladder.cheap) return 0;
  if (mode == ladder.middle) return 1;
  if (mode == ladder.dear) return 2;
  return mode == Mode::OneBlock ? 3 : -1;
}

TEST(ScanModesTest, ModesThatRefuseReachTheGeneralPathWithinTheLadder) {
  for (const Ladder& ladder : kLadders) {
    for (const bool longRun : {false, true}) {
      for (const Mode first : {ladder.cheap, ladder.middle, ladder.dear}) {
        Mode mode = first;
        int steps = 0;
        while (mode != Mode::OneBlock && steps <= 3) {
          const Mode next = Next(ladder, mode, Outcome::Refused, longRun);
          ASSERT_GT(Rung(ladder, next), Rung(ladder, mode)) << "a refused block goes to a dearer mode";
          mode = next;
          ++steps;
        }
        EXPECT_EQ(mode, Mode::OneBlock);
      }
    }
  }
}

TEST(ScanModesTest, AHandBackGoesToACheaperMode) {
  for (const Ladder& ladder : kLadders) {
    for (const bool longRun : {false, true}) {
      for (const Mode mode : {ladder.middle, ladder.dear}) {
        const Mode next = Next(ladder, mode, Outcome::Again, longRun);
        ASSERT_GE(Rung(ladder, next), 0);
        EXPECT_LT(Rung(ladder, next), Rung(ladder, mode));
      }
    }
  }
}

TEST(ScanModesTest, ALineWithALongRunGoesOnlyToTheDearMode) {
  for (const Ladder& ladder : kLadders) {
    EXPECT_EQ(Start(ladder, true), ladder.dear);
    EXPECT_EQ(Start(ladder, false), ladder.cheap);
    for (const Mode mode : {Mode::LongLine, Mode::OneBlock}) {
      EXPECT_EQ(Next(ladder, mode, Outcome::Taken, true), ladder.dear);
      EXPECT_EQ(Next(ladder, mode, Outcome::Taken, false), ladder.cheap);
    }
    EXPECT_EQ(Next(ladder, ladder.cheap, Outcome::Refused, true), ladder.dear);
    EXPECT_EQ(Next(ladder, ladder.cheap, Outcome::Refused, false), ladder.middle);
  }
}

TEST(ScanModesTest, ALongLineAndTheEndGoWhereverTheyStopped) {
  for (const Ladder& ladder : kLadders) {
    for (const bool longRun : {false, true}) {
      for (const Mode mode : {ladder.cheap, ladder.middle, ladder.dear, Mode::OneBlock}) {
        EXPECT_EQ(Next(ladder, mode, Outcome::LongLine, longRun), Mode::LongLine);
      }
      EXPECT_EQ(Next(ladder, Mode::OneBlock, Outcome::End, longRun), Mode::End);
    }
  }
}

}  // namespace
}  // namespace digitrun
