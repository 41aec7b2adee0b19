#pragma once

// The measure of the line in progress: a byte at a time, or from the masks
// of a piece of a block or of whole blocks that hold no LF, and the loop of
// such blocks.

#include <cstddef>
#include <cstdint>

#include "scan/block_masks.h"
#include "scan/isa_namespace.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"
#include "scan/result_text.h"
#include "scan/tuning.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// Byte at a time over count bytes holding no byte 26.
inline std::uint8_t* ScanBytes(const std::uint8_t* bytes, std::size_t count, LineScanState& state,
                               std::uint8_t* out) {
  RunLength current = state.currentRun;
  RunLength longest = state.longestRun;
  bool open = state.lineOpen;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (IsDigitByte(byte)) {
      ++current;
      open = true;
    } else if (byte == kLf) {
      out = PutResult(out, Larger(longest, current));
      current = 0;
      longest = 0;
      open = false;
    } else {
      open = true;
      if (byte != kCr) {
        longest = Larger(longest, current);
        current = 0;
      }
    }
  }
  state.currentRun = current;
  state.longestRun = longest;
  state.lineOpen = open;
  return out;
}

// A piece of the open line, length bytes with the given digit bits, no LF.
inline void AddPiece(LineScanState& state, std::uint64_t digits, unsigned length) {
  const std::uint64_t all = LowBits(length);
  if (digits == all) {
    state.currentRun += length;
    return;
  }
  const unsigned leading = LowestSetBit(~digits);
  const unsigned trailing = length - 1 - HighestSetBit(~digits & all);
  RunLength longest = Larger(state.longestRun, state.currentRun + leading);
  longest = Larger(longest, LongestOnes(digits));
  state.longestRun = longest;
  state.currentRun = trailing;
}

// Whether first or second holds a run of more than length set bits, for a
// length below 63: runs of a power of two by doubling, then the rest in one
// more step. In a long line the length seldom changes, so the branches on it
// are well predicted. With second 0, the steps on it cost nothing once inlined.
inline bool EitherHasLongerRun(std::uint64_t first, std::uint64_t second, unsigned length) {
  const unsigned wanted = length + 1;
  // A run of a + b starts where one of a does and one of b starts a bits on.
  const auto widen = [&](unsigned by) {
    first &= first >> by;
    second &= second >> by;
  };
  // first and second mark the starts of runs of at least `have` set bits.
  unsigned have = 1;
  if (wanted >= 8) {
    widen(1);
    widen(2);
    widen(4);
    // No early answer for blocks without a run of 8: in text whose runs
    // reach 8 in every other pair of blocks or so, that branch was mispredicted.
    have = 8;
    if (wanted >= 16) {
      widen(8);
      have = 16;
      if (wanted >= 32) {
        widen(16);
        have = 32;
      }
    }
  } else if (wanted >= 2) {
    widen(1);
    have = 2;
    if (wanted >= 4) {
      widen(2);
      have = 4;
    }
  }
  widen(wanted - have);
  return (first | second) != 0;
}

// Carries the run in progress over a whole block with the given bits of
// non-digits, and counts the run that the block's first non-digit ends.
// Without a branch on whether the block is all digits, which in digit-heavy
// text is a toss-up; such a block counts in full as both ends' run, which
// leaves the larger of longest and current as it should be.
inline void CarryOver(std::uint64_t gaps, RunLength& current, RunLength& longest) {
  longest = Larger(longest, current + TrailingZerosOrWidth(gaps));
  // The block's last run is 64 long for a block of digits, which then adds
  // to the run before.
  current = LeadingZerosOrWidth(gaps) + (current & -static_cast<RunLength>(gaps == 0));
}

// A whole block of the open line, without LF: runs inside it matter only if
// they may beat the longest so far, which in a long line they seldom do.
inline void AddBlock(LineScanState& state, std::uint64_t digits) {
  RunLength current = state.currentRun;
  RunLength longest = state.longestRun;
  CarryOver(~digits, current, longest);
  // A run inside the block, touching neither edge, is at most 62 long.
  if (longest < 63 && EitherHasLongerRun(digits, 0, static_cast<unsigned>(longest))) {
    longest = Larger(longest, LongestOnes(digits));
  }
  state.longestRun = longest;
  state.currentRun = current;
}

// Two whole blocks of the open line, without LF, given by the bits of their
// non-digits, the first block's in low: as AddBlock takes them one after the
// other, with one test of the runs inside.
inline void AddBlockPair(LineScanState& state, std::uint64_t lowGaps, std::uint64_t highGaps) {
  RunLength current = state.currentRun;
  RunLength longest = state.longestRun;
  CarryOver(lowGaps, current, longest);
  CarryOver(highGaps, current, longest);
  if (longest < 63 && EitherHasLongerRun(~lowGaps, ~highGaps, static_cast<unsigned>(longest))) {
    longest = Larger(longest, Larger(LongestOnes(~lowGaps), LongestOnes(~highGaps)));
  }
  state.longestRun = longest;
  state.currentRun = current;
}

// Whole blocks of the open line from position on, while they hold no LF, CR
// or byte 26: most of a long line, taken without the checks that line ends
// need, two blocks a step. Returns the position of the first block not
// taken. Not inlined, so that its registers are its own.
template <PlainPairClassifier PlainPair, PlainClassifier Plain>
[[gnu::noinline]] std::size_t ScanOpenLine(const std::uint8_t* data, std::size_t position, std::size_t size,
                                           LineScanState& state) {
  LineScanState line = state;
  const std::size_t pairsEnd = position + (size - position) / 128 * 128;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  while (position != pairsEnd && PlainPair(data + position, low, high)) {
    AddBlockPair(line, low, high);
    position += 128;
  }
  // The block before the one with the line end, or the last of the data: a
  // second look at its bytes, once a line, costs less than telling the
  // blocks of a pair apart at every step.
  std::uint64_t digits = 0;
  if (size - position >= 64 && Plain(data + position, digits)) {
    AddBlock(line, digits);
    position += 64;
  }
  state = line;
  return position;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
