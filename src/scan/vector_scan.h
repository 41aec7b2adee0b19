#pragma once

// The loop of the vector kernels around their classifiers (block_masks.h).
// Internal linkage, as in block_measure.h.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/block_measure.h"
#include "scan/isa_namespace.h"
#include "scan/joining_crs.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"
#include "scan/nested_runs.h"
#include "scan/open_line.h"
#include "scan/result_text.h"
#include "scan/scan_modes.h"
#include "scan/short_runs.h"
#include "scan/tuning.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// A classifier as an object made once a loop, which may hold what it needs.
template <BlockMasks (*Classify)(const std::uint8_t*)>
struct ClassifierOf {
  BlockMasks operator()(const std::uint8_t* bytes) const { return Classify(bytes); }
};

// Whole blocks from position on while MeasureTinyRuns takes them (very short
// lines, random bytes): returns where it stopped, plain set at a long line,
// after a stretch of kLongLineBlocks blocks without LF or CR. Not inlined,
// and with its flag rather than an outcome: very short lines ran slower in
// the other forms tried (docs/performance.md).
template <class Classifier, class Bits>
[[gnu::noinline]] std::size_t ScanTinyBlocks(const std::uint8_t* data, std::size_t position, std::size_t size,
                                             LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit,
                                             bool& plain) {
  RunLength longest = state.longestRun;
  RunLength current = state.currentRun;
  // A line that brings a longer run is refused at once (see MeasureTinyRuns).
  if ((longest > kMostCarried) | (current > kMostTinyCarried)) return position;
  const std::size_t first = position;
  std::uint8_t* at = out;
  const Classifier classify{};
  bool stopped = false;
  while (!stopped) {
    // A block writes at most 64 results.
    const std::size_t blocks = BlocksWithRoom(position, size, at, limit, 64);
    if (blocks == 0) break;
    const std::uint8_t* block = data + position;
    const std::uint8_t* const stop = block + 64 * blocks;
    // Whether a line is long is asked once a stretch of kLongLineBlocks
    // blocks, of the LFs and CRs that its blocks gathered: fewer steps a
    // block than a count, and no branch on them, which random bytes would
    // mispredict.
    constexpr std::size_t kStretch = std::size_t{64} * kLongLineBlocks;
    while (block != stop) {
      const std::size_t left = static_cast<std::size_t>(stop - block);
      const std::uint8_t* const stretchEnd = left > kStretch ? block + kStretch : stop;
      std::uint64_t lineEnds = 0;
      for (; block != stretchEnd; block += 64) {
        const BlockMasks masks = classify(block);
        if (!MeasureTinyRuns<Bits>(masks.digits, masks.ends, masks.crs, masks.stops, longest, current, at)) break;
        lineEnds |= masks.ends | masks.crs;
      }
      if (block != stretchEnd || (lineEnds == 0 && left >= kStretch)) {
        plain = block == stretchEnd;
        stopped = true;
        break;
      }
    }
    position = static_cast<std::size_t>(block - data);
  }
  state.longestRun = longest;
  state.currentRun = current;
  // Whether the last block taken ended inside a line, asked once at the end
  // rather than kept at every block.
  if (position != first) state.lineOpen = data[position - 1] != kLf;
  out = at;
  return position;
}

// A block that MeasureTinyRuns refused for a CR between digits alone, taken
// by the general path (false, nothing done, for any other). The runs that
// such CRs join may leave the open line a run longer than the tiny loop
// takes. Needs kScanRoom bytes at out.
inline bool TakeJoinedBlock(const std::uint8_t* bytes, const BlockMasks& masks, LineScanState& state,
                            std::uint8_t*& out) {
  if ((masks.stops | RunStarts<4>(masks.digits)) != 0) return false;
  out = MeasureBlock(bytes, masks.digits, masks.ends, masks.crs, 64, state, out);
  state.lineOpen = bytes[63] != kLf;
  return true;
}

// A block that MeasureTinyRuns refused only for a CR in its last byte that
// the next byte shows to end its run (CrsGivenNextByte), as short CR LF lines
// have in a block of four or so: measured so, with the CR as any other byte
// (false, nothing done, for any other block).
template <class Bits>
inline bool TakeEdgeCrBlock(const std::uint8_t* bytes, const std::uint8_t* end, const BlockMasks& masks,
                            LineScanState& state, std::uint8_t*& out) {
  const std::uint64_t crs = CrsGivenNextByte(masks.crs, bytes, end);
  RunLength longest = state.longestRun;
  RunLength current = state.currentRun;
  // The carried run that the measure takes, as ScanTinyBlocks asks at its start.
  if ((crs == masks.crs) | (longest > kMostCarried) | (current > kMostTinyCarried)) return false;
  if (!MeasureTinyRuns<Bits>(masks.digits, masks.ends, crs, masks.stops, longest, current, out)) return false;
  state.longestRun = longest;
  state.currentRun = current;
  state.lineOpen = true;  // its last byte is the CR
  return true;
}

// The tiny mode: ScanTinyBlocks, and between its calls the blocks that it
// refuses only for a CR between digits (in random bytes every thousand blocks
// or so) or before the next block's LF, kept out of its loop's registers.
template <class Classifier, class Bits>
Outcome ScanTinyRuns(const std::uint8_t* data, std::size_t& start, std::size_t size, LineScanState& state,
                     std::uint8_t*& out, const std::uint8_t* limit) {
  std::size_t position = start;
  bool plain = false;
  for (;;) {
    position = ScanTinyBlocks<Classifier, Bits>(data, position, size, state, out, limit, plain);
    if (plain || size - position < 64 || static_cast<std::size_t>(limit - out) < kScanRoom) break;
    const std::uint8_t* const block = data + position;
    const BlockMasks masks = Classifier{}(block);
    if (!TakeEdgeCrBlock<Bits>(block, data + size, masks, state, out) && !TakeJoinedBlock(block, masks, state, out)) {
      break;
    }
    position += 64;
  }
  start = position;
  return plain ? Outcome::LongLine : Outcome::Refused;
}

// The short mode: whole blocks while MeasureShortRuns takes them, as text
// with numbers in it mostly is. Stops at a long line after kLongLineBlocks
// blocks in a row without LF or CR, and again after kTinyAgainBlocks blocks.
// Not inlined, so that its registers are its own.
template <class Classifier, class Bits>
[[gnu::noinline]] Outcome ScanShortRuns(const std::uint8_t* data, std::size_t& start, std::size_t size,
                                        LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit) {
  std::size_t position = start;
  LineScanState line = state;
  std::uint8_t* at = out;
  unsigned plainBlocks = 0;
  Outcome outcome = Outcome::Refused;
  bool stopped = false;
  const Classifier classify{};
  while (!stopped) {
    // A block writes at most 64 results.
    std::size_t blocks = BlocksWithRoom(position, size, at, limit, 64);
    if (blocks == 0) break;
    const bool handBack = blocks >= kTinyAgainBlocks;
    if (handBack) blocks = kTinyAgainBlocks;
    const std::size_t stop = position + 64 * blocks;
    for (; position != stop; position += 64) {
      const BlockMasks masks = classify(data + position);
      if (masks.stops != 0 ||
          !(BlockCrsEndRuns(masks.digits, masks.ends, masks.crs) ||
            CrsEndRuns(masks.digits, CrsGivenNextByte(masks.crs, data + position, data + size), 64)) ||
          !MeasureShortRuns<Bits>(masks.digits, masks.ends, line, at)) {
        stopped = true;
        break;
      }
      plainBlocks = (masks.ends | masks.crs) == 0 ? plainBlocks + 1 : 0;
      if (plainBlocks == kLongLineBlocks) {
        position += 64;
        outcome = Outcome::LongLine;
        stopped = true;
        break;
      }
    }
    if (handBack && !stopped) {
      outcome = Outcome::Again;
      break;
    }
  }
  state = line;
  out = at;
  start = position;
  return outcome;
}

// The modes of SSE2, AVX2 and NEON, all three writing with Bits.
template <class Isa, class Bits>
using ShortRunModes = ModeTable<Mode::Tiny, ScanTinyRuns<ClassifierOf<Isa::Classify>, Bits>,  //
                                Mode::Short, ScanShortRuns<ClassifierOf<Isa::Classify>, Bits>,  //
                                Mode::Nested, ScanNestedRuns<Isa, MarksMeasure<Isa, Bits>>>;

// The general path's mode: one piece of up to 64 bytes (the data's last ones
// padded) up to a byte 26, which sets endOfData. At the kPlainBlocks-th of its
// blocks in a row without LF or CR (plainBlocks, kept across the other
// modes) the line is long, and its next blocks likely alike: entered at the
// first, random bytes went in and out of the long-line loop all the time.
template <class Isa>
Outcome TakeOneBlock(const std::uint8_t* data, std::size_t& position, std::size_t size, LineScanState& line,
                     std::uint8_t*& out, const std::uint8_t* limit, unsigned& plainBlocks, bool& endOfData) {
  if (position == size || static_cast<std::size_t>(limit - out) < kScanRoom) return Outcome::End;
  const std::uint8_t* block = data + position;
  unsigned count = 64;
  alignas(64) std::uint8_t padded[64];
  if (size - position < 64) {
    // The last bytes, padded with bytes that the masks then leave out.
    count = static_cast<unsigned>(size - position);
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, block, count);
    block = padded;
  }
  const BlockMasks masks = Isa::Classify(block);
  std::uint64_t valid = LowBits(count);
  endOfData = (masks.stops & valid) != 0;
  if (endOfData) {
    count = LowestSetBit(masks.stops & valid);
    valid = LowBits(count);
  }
  if (count != 0) {
    out = MeasureBlock(block, masks.digits & valid, masks.ends & valid, masks.crs & valid, count, line, out);
  }
  position += count;
  if (endOfData) return Outcome::End;
  plainBlocks = (masks.ends | masks.crs) == 0 ? plainBlocks + 1 : 0;
  return plainBlocks >= kPlainBlocks ? Outcome::LongLine : Outcome::Taken;
}

// Every byte of the data in one loop of modes (scan_modes.h): Isa gives the
// classifiers (block_type.h), Modes the kernel's ModeTable.
template <class Isa, class Modes>
ScanOutcome ScanBlocks(const std::uint8_t* data, std::size_t size, LineScanState& state,
                       std::uint8_t* out, std::size_t room) {
  std::uint8_t* const first = out;
  std::uint8_t* const limit = out + room;
  LineScanState line = state;
  std::size_t position = 0;
  unsigned plainBlocks = 0;
  bool endOfData = false;
  const auto longRun = [&] { return Larger(line.longestRun, line.currentRun) > kMostCarried; };
  Mode mode = Start(Modes::kLadder, longRun());
  while (mode != Mode::End) {
    Outcome outcome = Outcome::Taken;
    if (mode == Mode::LongLine) {
      position = ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position, size, line);
      plainBlocks = 0;
    } else if (mode == Mode::OneBlock) {
      outcome = TakeOneBlock<Isa>(data, position, size, line, out, limit, plainBlocks, endOfData);
    } else {
      outcome = Modes::Scan(mode, data, position, size, line, out, limit);
    }
    mode = Next(Modes::kLadder, mode, outcome, longRun());
  }
  state = line;
  return {position, static_cast<std::size_t>(out - first), endOfData};
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
