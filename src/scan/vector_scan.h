#pragma once

// The loop of the vector kernels around their classifier: Classify(bytes)
// gives the masks of 64 bytes. Internal linkage, as in block_measure.h.

#include <cstring>

#include "scan/block_measure.h"
#include "scan/nested_runs.h"

namespace digitrun::scan {
namespace {

// Gives the digits of 64 bytes and true, or false if any of them is an LF, a
// CR or a byte 26.
using PlainClassifier = bool (*)(const std::uint8_t* bytes, std::uint64_t& digits);

// For two blocks at once, 128 bytes: the bits of the bytes that are not
// digits, the first block's in low, and true, or false if any of the bytes is
// an LF, a CR or a byte 26.
using PlainPairClassifier = bool (*)(const std::uint8_t* bytes, std::uint64_t& low, std::uint64_t& high);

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

// A classifier as an object that the loop makes once, so that one may hold
// what it needs at every block; most are a plain function.
template <BlockMasks (*Classify)(const std::uint8_t*)>
struct ClassifierOf {
  BlockMasks operator()(const std::uint8_t* bytes) const { return Classify(bytes); }
};

// Whole blocks from position on, while each is one that MeasureShortRuns
// takes: the loop that text with numbers in it spends its time in; with
// LongLineBlocks not 0, stops with plain set after that many blocks without
// LF or CR. Returns the position of the first block not taken. Not inlined,
// so that its registers are its own.
template <class Classifier, ShortLineWriter Write, unsigned LongLineBlocks = 0>
[[gnu::noinline]] std::size_t ScanShortRuns(const std::uint8_t* data, std::size_t position, std::size_t size,
                                            LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit,
                                            bool& plain) {
  LineScanState line = state;
  std::uint8_t* at = out;
  unsigned plainBlocks = 0;
  bool stopped = false;
  const Classifier classify{};
  while (!stopped) {
    // A block writes at most 64 results.
    const std::size_t blocks = BlocksWithRoom(position, size, at, limit, 64);
    if (blocks == 0) break;
    const std::size_t stop = position + 64 * blocks;
    for (; position != stop; position += 64) {
      const BlockMasks masks = classify(data + position);
      if (masks.stops != 0 || !BlockCrsEndRuns(masks.digits, masks.ends, masks.crs) ||
          !MeasureShortRuns<Write>(masks.digits, masks.ends, line, at)) {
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
  }
  state = line;
  out = at;
  return position;
}

// The loop of whole blocks that a kernel takes while the open line's run is
// at most kMost: short runs only, at less cost where gathering bits is slow.
template <BlockMasks (*Classify)(const std::uint8_t*), ShortLineWriter Write>
struct ShortRunLoop {
  static constexpr RunLength kMost = kMostCarried;
  static std::size_t Scan(const std::uint8_t* data, std::size_t position, std::size_t size, LineScanState& state,
                          std::uint8_t*& out, const std::uint8_t* limit, bool& plain) {
    return ScanShortRuns<ClassifierOf<Classify>, Write>(data, position, size, state, out, limit, plain);
  }
};

// Blocks without LF or CR in a row after which the measure of short runs
// leaves a line to the long-line loop. Random bytes have such lines of a few
// blocks often; left after two, they went in and out of that loop all the
// time.
inline constexpr unsigned kLongLineBlocks = 16;

// A loop of whole blocks of short runs, as ScanShortRuns is: stops with
// plain set at a long line.
using ShortScan = std::size_t (*)(const std::uint8_t* data, std::size_t position, std::size_t size,
                                  LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit, bool& plain);

// A loop of whole blocks for runs of up to 16, as ScanNestedRuns is: stops
// with plain set at a long line, and with shortAgain set where the loop of
// short runs would do again.
using NestedScan = std::size_t (*)(const std::uint8_t* data, std::size_t position, std::size_t size,
                                   LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit, bool& plain,
                                   bool& shortAgain);

// Runs of up to 16, whatever the number of lines and runs in a block: the
// measure of short runs while blocks have no run of 8, which costs less, and
// the nested measure from the first that has one until the nested loop finds
// that the short one would do again. Each in a loop of its own, which keeps
// its registers.
template <ShortScan Short, NestedScan Nested>
struct MixedLoop {
  static constexpr RunLength kMost = kMostNested;
  static std::size_t Scan(const std::uint8_t* data, std::size_t position, std::size_t size, LineScanState& state,
                          std::uint8_t*& out, const std::uint8_t* limit, bool& plain) {
    for (;;) {
      if (Larger(state.longestRun, state.currentRun) <= kMostCarried) {
        position = Short(data, position, size, state, out, limit, plain);
        if (plain) return position;
      }
      bool shortAgain = false;
      position = Nested(data, position, size, state, out, limit, plain, shortAgain);
      if (!shortAgain) return position;
    }
  }
};

// The mixed loop of the generic measures.
template <BlockMasks (*Classify)(const std::uint8_t*), ShortLineWriter Write, class Bits>
using MixedRunLoop =
    MixedLoop<ScanShortRuns<ClassifierOf<Classify>, Write, kLongLineBlocks>, ScanNestedRuns<Classify, Bits>>;

template <BlockMasks (*Classify)(const std::uint8_t*), class BlockLoop, PlainPairClassifier PlainPair,
          PlainClassifier Plain>
ScanOutcome ScanBlocks(const std::uint8_t* data, std::size_t size, LineScanState& state,
                       std::uint8_t* out, std::size_t room) {
  std::uint8_t* const first = out;
  std::uint8_t* const limit = out + room;
  LineScanState line = state;
  LineTail tail;
  std::size_t position = 0;
  bool endOfData = false;
  unsigned plainBlocks = 0;
  // Whole blocks, which need no padding or limit on their masks; a block with
  // a byte 26 is left to the loop below.
  while (size - position >= 64 && static_cast<std::size_t>(limit - out) >= kScanRoom) {
    // The block that stops the loop of short runs is measured below.
    if (Larger(line.longestRun, line.currentRun) <= BlockLoop::kMost) {
      FlushTail(line, tail);
      bool plain = false;
      position = BlockLoop::Scan(data, position, size, line, out, limit, plain);
      if (plain) {
        position = ScanOpenLine<PlainPair, Plain>(data, position, size, line);
        continue;
      }
      if (size - position < 64 || static_cast<std::size_t>(limit - out) < kScanRoom) break;
    }
    const BlockMasks masks = Classify(data + position);
    if (masks.stops != 0) break;
    out = MeasureBlock(data + position, masks.digits, masks.ends, masks.crs, 64, line, tail, out);
    position += 64;
    // After two blocks without line end or CR the line is long, and its next
    // blocks likely alike; the tail is empty and no result is written.
    // Entered at once, a file of random bytes would go in and out of that
    // loop at every other block, mispredicted. (Such bytes mostly take the
    // loop of short runs, and the general path seldom sees two in a row.)
    plainBlocks = (masks.ends | masks.crs) == 0 ? plainBlocks + 1 : 0;
    if (plainBlocks >= 2) {
      position = ScanOpenLine<PlainPair, Plain>(data, position, size, line);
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
    BlockMasks masks = Classify(block);
    std::uint64_t valid = LowBits(count);
    if ((masks.stops & valid) != 0) {
      count = LowestSetBit(masks.stops & valid);
      valid = LowBits(count);
      endOfData = true;
    }
    if (count != 0) {
      out = MeasureBlock(block, masks.digits & valid, masks.ends & valid, masks.crs & valid, count, line, tail,
                         out);
    }
    position += count;
    if (endOfData) break;
  }
  FlushTail(line, tail);
  state = line;
  return {position, static_cast<std::size_t>(out - first), endOfData};
}

}  // namespace
}  // namespace digitrun::scan
