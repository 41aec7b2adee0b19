#pragma once

// Whole blocks of 64 bytes measured at a cost that hardly depends on how many
// lines and runs they hold: runs of up to 16 digits by their marks, the few
// longer ones apart (long_runs.h).
// Generic over the processor's two parts: the classifier that gives a block's
// masks, and a way to gather bits (Bits below). Internal linkage, as in
// block_measure.h.
//
// A line's result is the number of k for which it holds a run of at least k
// digits. For every k from 1 to 16 a mask marks where such runs end; one
// addition to the bytes that are not LF carries each mark up to the LF of its
// line, and out of the block for the line still open at its end. The sets of
// marked LFs are nested, so each bit of a result is an alternating sum of them.
// The kernels take it for the blocks that the cheaper measure of short runs
// in short_runs.h refuses (see ShortRunModes in vector_scan.h).

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scan/block_masks.h"
#include "scan/digit_lines.h"
#include "scan/isa_namespace.h"
#include "scan/joining_crs.h"
#include "scan/line_scan.h"
#include "scan/long_runs.h"
#include "scan/mask_bits.h"
#include "scan/open_line.h"
#include "scan/result_text.h"
#include "scan/scan_modes.h"
#include "scan/short_runs.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The results of a block's lines, as bit planes: bit i of plane[b] is bit b
// of the result of the line whose LF is at bit i. Only LF bits are set. The
// marks give results of up to 16 (five planes); a long run inside a block,
// up to 62 (six).
inline constexpr unsigned kResultPlanes = 6;
struct ResultPlanes {
  std::uint64_t plane[kResultPlanes];
};

// Every line's result one LF at a time, the first line's at least least (0
// to 99): only the planes that hold a bit are read, four for results below
// 16, as most are.
inline std::uint8_t* WriteEachNestedResult(std::uint64_t ends, const ResultPlanes& planes, unsigned least,
                                           std::uint8_t* out) {
  if ((planes.plane[4] | planes.plane[5]) == 0) return WriteEachLine<4, false>(ends, planes.plane, least, out);
  return WriteEachLine<kResultPlanes>(ends, planes.plane, least, out);
}

// Whether a line's result takes two bytes: 10 or more, or the first line's
// least from earlier blocks is.
inline bool AnyTwoDigitResult(const ResultPlanes& planes, unsigned least) {
  const std::uint64_t* const p = planes.plane;
  return ((p[5] | p[4] | (p[3] & (p[1] | p[2]))) != 0) | (least >= 10);
}

// Whether a block of two lines or more (rest: its LFs but the lowest) has
// each LF at least kResultPlanes bytes after the one before: then every
// line's result but the first's lies alone in the six bits of one word that
// end at its LF (SpacedResults), for writers without a bit gather.
inline bool AreSpacedLines(std::uint64_t ends, std::uint64_t rest) {
  static_assert(kResultPlanes == 6, "five bytes below each LF after the first");
  const std::uint64_t two = (ends << 1) | (ends << 2);
  const std::uint64_t near = two | (two << 2) | (ends << 5);
  return rest != 0 && (ends & near) == 0;
}

// The planes packed into one word, each shifted down by its distance from the
// top one: for spaced lines, bits p - 5 to p hold the result of the line whose
// LF is at p, for every line after the first.
inline std::uint64_t SpacedResults(const std::uint64_t* planes) {
  std::uint64_t packed = 0;
  for (unsigned b = 0; b < kResultPlanes; ++b) packed |= planes[b] >> (kResultPlanes - 1 - b);
  return packed;
}

// The sums that carry the marks of runs of at least k digits, for k from 1 to
// 16, to their LFs, folded into the result planes; last counts the marks
// carried out of the block. runsN: where a run of at least N digits ends
// inside the block.
[[gnu::always_inline]] inline void CarryMarks(std::uint64_t open, std::uint64_t runs1, std::uint64_t runs2,
                                              std::uint64_t runs4, std::uint64_t runs8, ResultPlanes& planes,
                                              unsigned& last) {
  // At an LF, the sum for k has the mark of k; bit b of the count of marks
  // is the alternating sum of the sets for the multiples of 2^b.
  const auto mark = [&](std::uint64_t runs, unsigned k) {
    std::uint64_t total = 0;
    last += __builtin_add_overflow(open, runs, &total) ? 1U : 0U;
    planes.plane[0] ^= total;
    if (k % 2 == 0) planes.plane[1] ^= total;
    if (k % 4 == 0) planes.plane[2] ^= total;
    if (k % 8 == 0) planes.plane[3] ^= total;
    if (k == 16) planes.plane[4] = total;
  };
  // Each run of j digits with a run of 8 before it makes one of 8 + j.
  const auto markBoth = [&](std::uint64_t runs, unsigned k) {
    mark(runs, k);
    mark(runs8 & (runs << 8), k + 8);
  };
  markBoth(runs1, 1);
  markBoth(runs2, 2);
  const std::uint64_t runs3 = runs2 & (runs1 << 2);
  markBoth(runs3, 3);
  markBoth(runs4, 4);
  markBoth(runs4 & (runs1 << 4), 5);
  markBoth(runs4 & (runs2 << 4), 6);
  markBoth(runs4 & (runs3 << 4), 7);
  markBoth(runs8, 8);
}

// The part that gathers bits, for processors without an instruction for it:
// a block with a CR between digits goes to the general path, and results are
// written one line at a time (the writer of result_text.h).
struct SoftwareBits {
  static constexpr bool kCompresses = false;
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    return WriteEachLine<Planes>(ends, planes, least, out);
  }
  static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least, std::uint8_t* out) {
    return WriteEachNestedResult(ends, planes, least, out);
  }
};

// Takes a block's CRs out of its masks where they matter, with count the
// bytes left: each CR is either part of a line end or dropped, and digits on
// either side of a dropped one join. A CR beside a byte that is neither digit
// nor CR ends a run as any other byte would, as CR LF pairs and most lone CRs
// do: then none is taken out. False, and nothing changed, where one matters
// and Bits cannot gather.
template <class Bits>
[[gnu::always_inline]] inline bool TakeOutCrs(std::uint64_t& digits, std::uint64_t& ends, std::uint64_t crs,
                                              unsigned& count) {
  count = 64;
  if (crs == 0 || CrsEndRuns(digits, crs, 64)) return true;
  if constexpr (Bits::kCompresses) {
    digits = Bits::Gather(digits, ~crs);
    ends = Bits::Gather(ends, ~crs);
    count = 64U - static_cast<unsigned>(__builtin_popcountll(crs));
    return true;
  } else {
    return false;
  }
}

// The run at the end of a block of count bytes: all its digits, and before,
// the run before the block if the block is nothing but digits.
inline RunLength TrailingRun(std::uint64_t digits, unsigned count, RunLength before) {
  const std::uint64_t padded = digits | ~LowBits(count);
  return LeadingZerosOrWidth(~padded) - static_cast<RunLength>(64U - count) +
         (padded == ~std::uint64_t{0} ? before : 0);
}

// The planes' results raised for the runs longer than kMostNested that lie
// inside the block (long_runs.h): a line with one takes its length, which is
// more than any the marks give, the longest if it has more than one. Gives
// the longest such run of the line open at the block's end in openLong. In
// the same steps for one, two or three such runs.
//
// The marks give such a line exactly kMostNested, so each run's line only
// needs the bits by which its length differs from what the line holds by
// then. Each run's difference goes, rotated, to where its LF is: bit b to b
// places after it, where plane b takes it by one rotation back. Two LFs of
// lines that hold such runs lie at least kMostNested + 2 bytes apart, more
// than the six bits reach, and none lies in the block's first kMostNested
// bytes, where bits rotated past the top would land: so no run's bits fall
// on another's LF.
inline void RaiseForLongRuns(ResultPlanes& planes, std::uint64_t ends, std::uint64_t digits, unsigned count,
                             RunLength& openLong) {
  static_assert(kMostNested + 2 > kResultPlanes, "a run's rotated bits stop short of the next such LF");
  std::uint64_t runEnds = LongRunEnds(digits, count);
  LongRun before{0, 0};
  std::uint64_t changes = 0;
  std::uint64_t lines = 0;
  openLong = 0;
  for (unsigned i = 0; i < kMostLongRuns; ++i) {
    LongRun run = NextLongRun(runEnds, digits, ends);
    // Runs come in order, so those of one line one after another, and the
    // last of them sets the longest.
    const bool sameLine = (run.length != 0) && (run.lf == before.lf);
    run.length = sameLine ? Larger(run.length, before.length) : run.length;
    openLong = Larger(openLong, run.lf == 0 ? run.length : 0);
    const RunLength held = sameLine ? before.length : kMostNested;
    const std::uint64_t change = run.lf == 0 ? 0 : static_cast<std::uint64_t>(run.length ^ held);
    changes ^= RotateLeft(change, static_cast<unsigned>(TrailingZerosOrWidth(run.lf)));
    lines |= run.lf;
    before = run;
  }
  for (unsigned b = 0; b < kResultPlanes; ++b) planes.plane[b] ^= RotateRight(changes, b) & lines;
}

// The results of a block's lines, the first line's at least first, its run
// from before. Only a run from before reaches 100, and more than any run
// inside the block: then the first line's result is that run, written apart,
// and its bits leave the planes, which a writer may read beside its LFs.
template <class Bits>
[[gnu::always_inline]] inline std::uint8_t* WriteNestedResults(std::uint64_t ends, const ResultPlanes& planes,
                                                               RunLength first, std::uint8_t* out) {
  if (__builtin_expect(static_cast<int>(first > kMostSmallResult), 0) != 0) {
    if (ends == 0) return out;
    out = PutResult(out, first);
    const std::uint64_t rest = ends & (ends - 1);
    ResultPlanes others = planes;
    for (std::uint64_t& plane : others.plane) plane &= rest;
    return Bits::Write(rest, others, 0, out);
  }
  return Bits::Write(ends, planes, static_cast<unsigned>(first), out);
}

// The most bytes that a block's results take as text: 64 of two digits, or
// fewer, the first of them long.
inline constexpr std::size_t kNestedBlockText = 128 + kMaxDecimalDigits;

// Measures the whole block at block (no byte 26; the data ends at end) from
// its masks, every line of it: runs of up to kMostNested by their marks,
// longer ones found apart. Returns false, and does nothing, only where it
// cannot take the block's CRs out (TakeOutCrs). longest is the open line's
// longest run so far, trailing its run in progress (at most longest). Needs
// kNestedBlockText + 2 bytes of room at out.
template <class Bits>
[[gnu::always_inline]] inline bool MeasureNestedRuns(const std::uint8_t* block, const std::uint8_t* end,
                                                     std::uint64_t digits, std::uint64_t ends, std::uint64_t crs,
                                                     RunLength& longest, RunLength& trailing, std::uint8_t*& out,
                                                     bool& shortRuns) {
  unsigned count = 64;
  // Where CRs cannot be taken out, one before the next block's LF would
  // refuse the block: it ends its run, and is measured so.
  if (!TakeOutCrs<Bits>(digits, ends, crs, count) &&
      !TakeOutCrs<Bits>(digits, ends, CrsGivenNextByte(crs, block, end), count)) {
    return false;
  }
  // The line open from the block before: its longest run, and the one that
  // goes on into this block. Its result is the larger of this and what the
  // marks of the block give its first line.
  const RunLength first = Larger(longest, trailing + TrailingZerosOrWidth(~digits));
  const std::uint64_t runs1 = digits;
  const std::uint64_t runs2 = RunEnds<2>(digits);
  const std::uint64_t runs4 = RunEnds<4>(digits);
  const std::uint64_t runs8 = RunEnds<8>(digits);
  const std::uint64_t runs16 = RunEnds<16>(digits);
  // A run of 17 (one of 16 with a digit 16 before its end) is seldom: marked
  // so, the longer way stays off the loop's straight path.
  const bool longRun = __builtin_expect(static_cast<int>((runs16 & (runs1 << 16)) != 0), 0) != 0;
  shortRuns = (runs8 == 0) & (first <= kMostCarried);
  ResultPlanes planes{};
  unsigned last = 0;
  // All 16 sums, even without a run of 9: in text of numbers whether a block
  // holds one is a toss-up, and the branch that saved half the sums cost
  // more in mispredictions than they do.
  // A writer type may carry the marks in vector registers itself.
  if constexpr (requires(ResultPlanes& held, unsigned& carried) { Bits::CarryMarks(runs1, ends, held, carried); }) {
    Bits::CarryMarks(runs1, ~ends, planes, last);
  } else {
    CarryMarks(~ends, runs1, runs2, runs4, runs8, planes, last);
  }
  for (std::uint64_t& plane : planes.plane) plane &= ends;
  RunLength openLong = 0;
  // Raised and written apart from the straight path, which then takes fewer
  // instructions a block on lines of one number than one path through both.
  if (longRun) {
    RaiseForLongRuns(planes, ends, digits, count, openLong);
    out = WriteNestedResults<Bits>(ends, planes, first, out);
  } else {
    out = WriteNestedResults<Bits>(ends, planes, first, out);
  }
  // Without an LF the open line's runs are those before and those of the block.
  longest = Larger(ends == 0 ? Larger(last, first) : RunLength{last}, openLong);
  trailing = TrailingRun(digits, count, trailing);
  return true;
}

// A block of the open line without LF, CR or byte 26, inside a line that has
// gone on for kPlainBlocks such blocks: it only adds to the line's runs.
inline void AddPlainBlock(std::uint64_t digits, RunLength& longest, RunLength& trailing) {
  LineScanState line{trailing, longest, true};
  AddBlock(line, digits);
  trailing = line.currentRun;
  longest = Larger(line.longestRun, line.currentRun);
}

// The loop of the nested measures, for every kernel: Isa gives the
// classifiers (block_type.h), Measure the block measure, made once a loop
// with Scratch, memory of the loop's frame. Measure gives Classify(bytes);
// Take(block, end, masks, longest, trailing, out), which measures a block
// without byte 26 or refuses it (false, nothing done); Again(), after each
// block, and AgainAfter(longest), after each stretch of up to kStretch
// blocks (0: never asked, nor needed), whether the cheaper mode before would
// take the next blocks; Finish(out), which writes what it holds; kBlockText and
// kExtraRoom, the most text of a block's results and the room it needs
// besides; and kTakesLongLines. From the kPlainBlocks-th block in a row
// without LF or CR it only adds such blocks to the line; after
// kLongLineBlocks it stops at a long line, or with kTakesLongLines takes the
// rest with ScanOpenLine. Not inlined, so that its registers are its own.
template <class Isa, class Measure>
[[gnu::noinline]] Outcome ScanNestedRuns(const std::uint8_t* data, std::size_t& start, std::size_t size,
                                         LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit) {
  std::size_t position = start;
  RunLength longest = Larger(state.longestRun, state.currentRun);
  RunLength trailing = state.currentRun;
  const std::size_t first = start;
  std::uint8_t* at = out;
  unsigned plainBlocks = 0;
  typename Measure::Scratch scratch;
  Measure measure(scratch);
  Outcome outcome = Outcome::Refused;
  bool stopped = false;
  while (!stopped) {
    // The room must leave for what the measure holds, besides a block's text.
    if (static_cast<std::size_t>(limit - at) < kScanRoom + Measure::kExtraRoom) break;
    std::size_t blocks = BlocksWithRoom(position, size, at + Measure::kExtraRoom, limit, Measure::kBlockText);
    if (blocks == 0) break;
    const bool stretch = Measure::kStretch != 0 && blocks >= Measure::kStretch;
    if (stretch) blocks = Measure::kStretch;
    const std::size_t stop = position + 64 * blocks;
    for (; position != stop; position += 64) {
      const BlockMasks masks = measure.Classify(data + position);
      // Inside a line that has gone on for kPlainBlocks blocks without a
      // line end, a block without one only adds to its runs: the branch
      // follows the line, where one on every block would not.
      if ((plainBlocks >= kPlainBlocks) & ((masks.ends | masks.crs | masks.stops) == 0)) {
        AddPlainBlock(masks.digits, longest, trailing);
        if (++plainBlocks == kLongLineBlocks) {
          if constexpr (Measure::kTakesLongLines) {
            LineScanState line{trailing, longest, true};
            position = ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position + 64, size, line);
            trailing = line.currentRun;
            longest = Larger(line.longestRun, line.currentRun);
            plainBlocks = 0;
          } else {
            position += 64;
            outcome = Outcome::LongLine;
            stopped = true;
          }
          break;
        }
        continue;
      }
      if (masks.stops != 0 || !measure.Take(data + position, data + size, masks, longest, trailing, at)) {
        stopped = true;
        break;
      }
      // Counted with masks: as choices, the compiler has made a branch of
      // them, which text of mixed blocks mispredicts.
      plainBlocks = (plainBlocks + 1) & -static_cast<unsigned>((masks.ends | masks.crs) == 0);
      if (measure.Again()) {
        position += 64;
        outcome = Outcome::Again;
        stopped = true;
        break;
      }
    }
    if constexpr (Measure::kStretch != 0) {
      // Asked after every stretch, whole or cut short, so that each stretch
      // gathers its own blocks; heeded only after a whole one.
      if (measure.AgainAfter(longest) && stretch && position == stop) {
        outcome = Outcome::Again;
        break;
      }
    }
  }
  state.currentRun = trailing;
  state.longestRun = longest;
  // Whether the last block taken ended inside a line, asked once at the end
  // rather than kept at every block.
  if (position != first) state.lineOpen = data[position - 1] != kLf;
  out = measure.Finish(at);
  start = position;
  return outcome;
}

// The nested measure of the marks, MeasureNestedRuns, for ScanNestedRuns:
// hands back to the measure of short runs at the first block without a run
// of 8, as it costs much less a block, and even log lines, which switch
// every few blocks, gain more than the switch: waiting for a few such
// blocks in a row cost them more than it saved. A block of lines of digits
// alone is taken whole (digit_lines.h) and never hands back: such lines
// are mostly of 8 digits or more.
template <class Isa, class Bits>
struct MarksMeasure {
  struct Scratch {};
  static constexpr std::size_t kBlockText = kNestedBlockText;
  static constexpr std::size_t kExtraRoom = 0;
  static constexpr std::size_t kStretch = 0;
  static constexpr bool kTakesLongLines = false;
  bool shortRuns = false;

  explicit MarksMeasure(Scratch&) {}
  static BlockMasks Classify(const std::uint8_t* bytes) { return Isa::Classify(bytes); }
  bool Take(const std::uint8_t* block, const std::uint8_t* end, const BlockMasks& masks, RunLength& longest,
            RunLength& trailing, std::uint8_t*& out) {
    return TakeDigitLines(block, end, masks, longest, trailing, out) ||
           MeasureNestedRuns<Bits>(block, end, masks.digits, masks.ends, masks.crs, longest, trailing, out,
                                   shortRuns);
  }
  bool Again() const { return shortRuns; }
  static std::uint8_t* Finish(std::uint8_t* out) { return out; }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
