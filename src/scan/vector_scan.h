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
#include "scan/short_runs.h"
#include "scan/tuning.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// A classifier as an object that the loop makes once, so that one may hold
// what it needs at every block; most are a plain function.
template <BlockMasks (*Classify)(const std::uint8_t*)>
struct ClassifierOf {
  BlockMasks operator()(const std::uint8_t* bytes) const { return Classify(bytes); }
};

// Whole blocks from position on, while each is one that MeasureTinyRuns
// takes: the loop that very short lines and random bytes spend their time
// in. Stops with plain set after a stretch of kLongLineBlocks blocks without
// LF or CR. Returns the position of the first block not taken. Not inlined,
// so that its registers are its own.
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

// A block that MeasureTinyRuns refused for a CR between digits and nothing
// else, taken by the general path; returns false, and does nothing, for a
// block refused for anything else. The runs that such CRs join may leave the
// open line with a run longer than the tiny loop takes, which it then
// refuses at once. Needs kScanRoom bytes at out.
inline bool TakeJoinedBlock(const std::uint8_t* bytes, const BlockMasks& masks, LineScanState& state,
                            std::uint8_t*& out) {
  if ((masks.stops | RunStarts<4>(masks.digits)) != 0) return false;
  out = MeasureBlock(bytes, masks.digits, masks.ends, masks.crs, 64, state, out);
  state.lineOpen = bytes[63] != kLf;
  return true;
}

// A block that MeasureTinyRuns refused only for a CR in its last byte, which
// the byte after the block shows to end its run (CrsGivenNextByte): the CR of a
// CR LF that a block's edge splits, as short CR LF lines have in a block of
// four or so. Measured as the loop would, with the CR as any other byte;
// returns false, and does nothing, for a block refused for anything else.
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

// ScanTinyBlocks, and between its calls the blocks that it refuses only for
// a CR between digits, which random bytes have every thousand blocks or so,
// or for a CR before the next block's LF: so those stay in the loop of tiny
// runs, which has no call in it, as its registers would then be spilled at
// every block.
template <class Classifier, class Bits>
std::size_t ScanTinyRuns(const std::uint8_t* data, std::size_t position, std::size_t size, LineScanState& state,
                         std::uint8_t*& out, const std::uint8_t* limit, bool& plain) {
  for (;;) {
    position = ScanTinyBlocks<Classifier, Bits>(data, position, size, state, out, limit, plain);
    if (plain || size - position < 64 || static_cast<std::size_t>(limit - out) < kScanRoom) return position;
    const std::uint8_t* const block = data + position;
    const BlockMasks masks = Classifier{}(block);
    if (!TakeEdgeCrBlock<Bits>(block, data + size, masks, state, out) && !TakeJoinedBlock(block, masks, state, out)) {
      return position;
    }
    position += 64;
  }
}

// Whole blocks from position on, while each is one that MeasureShortRuns
// takes: the loop that text with numbers in it spends its time in. With
// LongLineBlocks not 0, stops with plain set after that many blocks without
// LF or CR; with TinyAgain, stops with tinyAgain set after kTinyAgainBlocks
// blocks. Returns the position of the first block not taken. Not inlined, so
// that its registers are its own.
template <class Classifier, class Bits, unsigned LongLineBlocks = 0, bool TinyAgain = false>
[[gnu::noinline]] std::size_t ScanShortRuns(const std::uint8_t* data, std::size_t position, std::size_t size,
                                            LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit,
                                            bool& plain, bool& tinyAgain) {
  LineScanState line = state;
  std::uint8_t* at = out;
  unsigned plainBlocks = 0;
  bool stopped = false;
  const Classifier classify{};
  while (!stopped) {
    // A block writes at most 64 results.
    std::size_t blocks = BlocksWithRoom(position, size, at, limit, 64);
    if (blocks == 0) break;
    const bool handBack = TinyAgain && blocks >= kTinyAgainBlocks;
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
      if constexpr (LongLineBlocks != 0) {
        plainBlocks = (masks.ends | masks.crs) == 0 ? plainBlocks + 1 : 0;
        if (plainBlocks == LongLineBlocks) {
          position += 64;
          plain = true;
          stopped = true;
          break;
        }
      }
    }
    if (handBack && !stopped) {
      tinyAgain = true;
      break;
    }
  }
  state = line;
  out = at;
  return position;
}

// A loop of whole blocks of tiny runs, as ScanTinyRuns is: stops with plain
// set at a long line.
using TinyScan = std::size_t (*)(const std::uint8_t* data, std::size_t position, std::size_t size,
                                 LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit, bool& plain);

// A loop of whole blocks of short runs, as ScanShortRuns is: stops with
// plain set at a long line, and with tinyAgain set where the loop of tiny
// runs would do again.
using ShortScan = std::size_t (*)(const std::uint8_t* data, std::size_t position, std::size_t size,
                                  LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit, bool& plain,
                                  bool& tinyAgain);

// A loop of whole blocks of any runs, as ScanNestedRuns is: stops with
// plain set at a long line, and with again set, after at least one block,
// where the loop before it (of short or of tiny runs) would do again.
using NestedScan = std::size_t (*)(const std::uint8_t* data, std::size_t position, std::size_t size,
                                   LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit, bool& plain,
                                   bool& again);

// Runs of any length, whatever the number of lines and runs in a block, each
// block at the least cost that its runs allow: the measure of tiny runs
// while blocks have no run of 4, that of short runs until one has a run of
// 8, and the nested measure from there. Each loop hands back to the one
// before where a stretch of blocks shows that it would do again. Each in a
// loop of its own, which keeps its registers.
template <TinyScan Tiny, ShortScan Short, NestedScan Nested>
struct MixedLoop {
  static std::size_t Scan(const std::uint8_t* data, std::size_t position, std::size_t size, LineScanState& state,
                          std::uint8_t*& out, const std::uint8_t* limit, bool& plain) {
    bool tiny = true;
    for (;;) {
      if (Larger(state.longestRun, state.currentRun) <= kMostCarried) {
        if (tiny) {
          position = Tiny(data, position, size, state, out, limit, plain);
          if (plain) return position;
        }
        bool tinyAgain = false;
        position = Short(data, position, size, state, out, limit, plain, tinyAgain);
        if (plain) return position;
        tiny = tinyAgain;
        if (tiny) continue;
      }
      bool shortAgain = false;
      position = Nested(data, position, size, state, out, limit, plain, shortAgain);
      if (!shortAgain) return position;
    }
  }
};

// Runs of any length with no measure of short runs, where the nested one
// costs no more: the measure of tiny runs while blocks have no run of 4, from
// the first that has one the nested measure of runs of up to 8, and from the
// first with a longer run that of any. The first two stop with plain set at
// a long line, which the third takes itself; the first nested one hands back
// to the tiny one where it would do again, the second not at all.
template <TinyScan Tiny, NestedScan Nested8, NestedScan Nested16>
struct TinyNestedLoop {
  static std::size_t Scan(const std::uint8_t* data, std::size_t position, std::size_t size, LineScanState& state,
                          std::uint8_t*& out, const std::uint8_t* limit, bool& plain) {
    bool tinyAgain = true;
    while (tinyAgain) {
      position = Tiny(data, position, size, state, out, limit, plain);
      if (plain) return position;
      tinyAgain = false;
      // A line that brings a run of more than 9, as in digit-heavy text,
      // would most likely bring the first nested loop a block that it
      // refuses, at the cost of a block.
      if (Larger(state.longestRun, state.currentRun) > kMostCarried) break;
      position = Nested8(data, position, size, state, out, limit, plain, tinyAgain);
      if (plain) return position;
    }
    return Nested16(data, position, size, state, out, limit, plain, tinyAgain);
  }
};

// The mixed loop of the generic measures, all three writing with Bits.
template <class Isa, class Bits>
using MixedRunLoop = MixedLoop<ScanTinyRuns<ClassifierOf<Isa::Classify>, Bits>,
                               ScanShortRuns<ClassifierOf<Isa::Classify>, Bits, kLongLineBlocks, true>,
                               ScanNestedRuns<Isa, MarksMeasure<Isa, Bits>>>;

// Every block of the data through the kernel's BlockLoop, and the blocks
// that no loop takes through the general path: Isa gives the classifiers
// (Classifiers in block_type.h).
template <class Isa, class BlockLoop>
ScanOutcome ScanBlocks(const std::uint8_t* data, std::size_t size, LineScanState& state,
                       std::uint8_t* out, std::size_t room) {
  std::uint8_t* const first = out;
  std::uint8_t* const limit = out + room;
  LineScanState line = state;
  std::size_t position = 0;
  bool endOfData = false;
  unsigned plainBlocks = 0;
  // Whole blocks, which need no padding or limit on their masks; a block with
  // a byte 26 is left to the loop below.
  while (size - position >= 64 && static_cast<std::size_t>(limit - out) >= kScanRoom) {
    // The block that stops the kernel's loop is measured below.
    bool plain = false;
    position = BlockLoop::Scan(data, position, size, line, out, limit, plain);
    if (plain) {
      position = ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position, size, line);
      continue;
    }
    if (size - position < 64 || static_cast<std::size_t>(limit - out) < kScanRoom) break;
    const BlockMasks masks = Isa::Classify(data + position);
    if (masks.stops != 0) break;
    out = MeasureBlock(data + position, masks.digits, masks.ends, masks.crs, 64, line, out);
    position += 64;
    // After kPlainBlocks blocks without line end or CR the line is long, and
    // its next blocks likely alike; no result is written. Entered at once, a file of random bytes would go in and out
    // of that loop at every other block, mispredicted. (Such bytes mostly
    // take the loop of short runs, and the general path seldom sees two in
    // a row.)
    plainBlocks = (masks.ends | masks.crs) == 0 ? plainBlocks + 1 : 0;
    if (plainBlocks >= kPlainBlocks) {
      position = ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position, size, line);
      plainBlocks = 0;
    }
  }
  while (position < size && static_cast<std::size_t>(limit - out) >= kScanRoom) {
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
    BlockMasks masks = Isa::Classify(block);
    std::uint64_t valid = LowBits(count);
    if ((masks.stops & valid) != 0) {
      count = LowestSetBit(masks.stops & valid);
      valid = LowBits(count);
      endOfData = true;
    }
    if (count != 0) {
      out = MeasureBlock(block, masks.digits & valid, masks.ends & valid, masks.crs & valid, count, line, out);
    }
    position += count;
    if (endOfData) break;
  }
  state = line;
  return {position, static_cast<std::size_t>(out - first), endOfData};
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
