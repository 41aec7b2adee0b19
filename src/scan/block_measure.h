#pragma once

// The line arithmetic on the bit masks of one block of up to 64 bytes, shared
// by the vector kernels. Everything here has internal linkage, and no standard
// template is used, so that a copy built for a wider instruction set can never
// stand in for the one that another kernel's file calls.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__BMI__) || defined(__LZCNT__)
#include <immintrin.h>
#endif

#include "format_decimal.h"
#include "scan/line_scan.h"

namespace digitrun::scan {
namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;

inline std::uint64_t LowBits(unsigned count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

inline unsigned LowestSetBit(std::uint64_t x) { return static_cast<unsigned>(__builtin_ctzll(x)); }
inline unsigned HighestSetBit(std::uint64_t x) { return 63U - static_cast<unsigned>(__builtin_clzll(x)); }
// 64 for no set bit, without a branch: one instruction where the file is
// built for the bit instructions; elsewhere the extra bit stands in for the
// missing one, and the comparison adds the last step (an unsigned one: as an
// int, the compiler has made a branch of it). As run lengths, which they are
// added to, so that the sum needs no widening.
inline RunLength TrailingZerosOrWidth(std::uint64_t x) {
#ifdef __BMI__
  return static_cast<RunLength>(_tzcnt_u64(x));
#else
  return LowestSetBit(x | (std::uint64_t{1} << 63)) + (x == 0 ? 1U : 0U);
#endif
}
inline RunLength LeadingZerosOrWidth(std::uint64_t x) {
#ifdef __LZCNT__
  return static_cast<RunLength>(_lzcnt_u64(x));
#else
  return static_cast<unsigned>(__builtin_clzll(x | 1U)) + (x == 0 ? 1U : 0U);
#endif
}
inline RunLength Larger(RunLength a, RunLength b) { return a >= b ? a : b; }
// The same answers as IsDigitChar, kept local for the reason above.
inline bool IsDigitByte(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - '0') < 10; }

// The longest run of set bits, in a fixed number of steps: an early exit
// would be mispredicted on lines of mixed text.
inline unsigned LongestOnes(std::uint64_t x) {
  if (x == ~std::uint64_t{0}) return 64;
  // runsN: the bits that start a run of at least N set bits.
  const std::uint64_t runs2 = x & (x >> 1);
  const std::uint64_t runs4 = runs2 & (runs2 >> 2);
  const std::uint64_t runs8 = runs4 & (runs4 >> 4);
  unsigned length = 0;
  std::uint64_t starts = ~std::uint64_t{0};
  // A run of length + width starts where one of length does and one of width
  // starts length bits further on. Masks rather than choices, which the
  // compiler may make branches.
  const auto widen = [&](std::uint64_t runs, unsigned width) {
    const std::uint64_t longer = starts & (runs >> length);
    const std::uint64_t found = std::uint64_t{0} - static_cast<std::uint64_t>(longer != 0);
    starts = (longer & found) | (starts & ~found);
    length += width & static_cast<unsigned>(found);
  };
  // Numbers in text are short: runs of 8 or more take the longer way.
  if (runs8 != 0) {
    const std::uint64_t runs16 = runs8 & (runs8 >> 8);
    const std::uint64_t runs32 = runs16 & (runs16 >> 16);
    widen(runs32, 32);
    widen(runs16, 16);
    widen(runs8, 8);
  }
  widen(runs4, 4);
  widen(runs2, 2);
  widen(x, 1);
  return length;
}

struct ShortRunTable {
  std::uint8_t digit[256];  // the decimal digit of the longest run
};

constexpr ShortRunTable MakeShortRunTable() {
  ShortRunTable table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned current = 0;
    unsigned longest = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      current = ((bits >> bit) & 1U) != 0 ? current + 1 : 0;
      if (current > longest) longest = current;
    }
    table.digit[bits] = static_cast<std::uint8_t>('0' + longest);
  }
  return table;
}

// Longest runs of the lines of up to 8 bytes, which are most of a file of short lines.
constexpr ShortRunTable kShortRuns = MakeShortRunTable();

struct DigitPairTable {
  char pair[100][2];
};

constexpr DigitPairTable MakeDigitPairTable() {
  DigitPairTable table{};
  for (unsigned value = 0; value < 100; ++value) {
    table.pair[value][0] = static_cast<char>(value < 10 ? '0' + value : '0' + value / 10);
    table.pair[value][1] = static_cast<char>(value < 10 ? '0' : '0' + value % 10);
  }
  return table;
}

constexpr DigitPairTable kDigitPairs = MakeDigitPairTable();

// For packing the bytes at the set bits of a mask together with one byte
// shuffle, eight positions at a time: the writers' stand-in for a bit gather.
struct CompressTable {
  std::uint64_t order[256];  // for each 8-bit mask, its set bits' positions, lowest first
  std::uint8_t count[256];   // and how many there are
};

constexpr CompressTable MakeCompressTable() {
  CompressTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned taken = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((mask >> bit) & 1U) != 0) table.order[mask] |= static_cast<std::uint64_t>(bit) << (8 * taken++);
    }
    table.count[mask] = static_cast<std::uint8_t>(taken);
  }
  return table;
}

constexpr CompressTable kCompress = MakeCompressTable();

// A result below 100: two bytes stored, one or two kept.
inline std::uint8_t* PutSmallResult(std::uint8_t* out, unsigned value) {
  std::memcpy(out, kDigitPairs.pair[value], 2);
  if (value < 10) return out + 1;
  return out + 2;
}

inline std::uint8_t* PutResult(std::uint8_t* out, RunLength value) {
  if (value < 10) {
    *out = static_cast<std::uint8_t>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    out[0] = static_cast<std::uint8_t>('0' + value / 10);
    out[1] = static_cast<std::uint8_t>('0' + value % 10);
    return out + 2;
  }
  return out + FormatDecimal(value, out);
}

// How many whole blocks from position on a loop may take before it checks
// its room again: as many as are left, and as surely leave kScanRoom at each,
// a block writing at most perBlock bytes. Counted, rather than checked at
// every block.
inline std::size_t BlocksWithRoom(std::size_t position, std::size_t size, const std::uint8_t* at,
                                  const std::uint8_t* limit, std::size_t perBlock) {
  const std::size_t room = static_cast<std::size_t>(limit - at);
  const std::size_t roomFor = room < kScanRoom ? 0 : (room - kScanRoom) / perBlock + 1;
  return (size - position) / 64 < roomFor ? (size - position) / 64 : roomFor;
}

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

// The open line's bytes at the end of the last block, kept as bits until the
// line ends in the next one, so that a line of up to 64 bytes across a block
// edge is measured once.
struct LineTail {
  std::uint64_t digits = 0;
  unsigned length = 0;  // 0 to 63
};

inline void FlushTail(LineScanState& state, LineTail& tail) {
  if (tail.length != 0) AddPiece(state, tail.digits, tail.length);
  tail = LineTail{};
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

// Raises the first result of a block, the digit at first, to least (0 to
// 9), the run that its line had in earlier blocks: one digit each, so the
// larger digit is the larger result.
inline void RaiseFirstDigit(std::uint8_t* first, RunLength least) {
  const auto carried = static_cast<std::uint8_t>('0' + least);
  *first = carried > *first ? carried : *first;
}

// Where runs of at least 4 digits start.
inline std::uint64_t RunsOf4(std::uint64_t digits) {
  const std::uint64_t runs2 = digits & (digits >> 1);
  return runs2 & (runs2 >> 2);
}

// The CRs of a block of count bytes that stand between digits, other CRs
// aside, which the measures must take out: a dropped CR joins the digits on
// either side. Past either edge of the block the neighbour is assumed to be
// such a byte.
inline std::uint64_t JoiningCrs(std::uint64_t digits, std::uint64_t crs, unsigned count) {
  const std::uint64_t joining = digits | crs;
  const std::uint64_t before = (joining << 1) | 1U;
  const std::uint64_t after = (joining >> 1) | (std::uint64_t{1} << (count - 1));
  return crs & before & after;
}

// Writes, for every LF of ends in order, the digit '0' + r, where bit i of
// the planes ones, twos and fours spells r for the line that ends at bit i.
// May store past the digits it writes, up to 64 bytes from out, even with no LF.
using ShortLineWriter = std::uint8_t* (*)(std::uint64_t ends, std::uint64_t ones, std::uint64_t twos,
                                          std::uint64_t fours, std::uint8_t* out);

// One LF at a time: the writer for processors without a faster one.
inline std::uint8_t* WriteEachShortLine(std::uint64_t ends, std::uint64_t ones, std::uint64_t twos,
                                        std::uint64_t fours, std::uint8_t* out) {
  while (ends != 0) {
    const unsigned at = LowestSetBit(ends);
    const auto value = static_cast<unsigned>(((ones >> at) & 1U) | (((twos >> at) & 1U) << 1) | (((fours >> at) & 1U) << 2));
    *out++ = static_cast<std::uint8_t>('0' + value);
    ends &= ends - 1;
  }
  return out;
}

// A whole block of 64 bytes (no byte 26, no CR between digits) measured at
// once, every line of it, when the block holds no run of 8 digits and its
// open line none of 10: returns false, and does nothing, if it does. Text
// with numbers in it is mostly such blocks, and this has no branch that
// depends on where its lines end.
//
// A line's result is the number of k for which it holds a run of k digits.
// runsK marks where a run of at least k digits starts inside the block; one
// addition to the bytes that are not LF carries every such mark up to the
// LF of its line, and out of the block for the line still open at its end.
// The longest run that MeasureShortRuns takes from before a block.
inline constexpr RunLength kMostCarried = 9;

template <ShortLineWriter Write>
[[gnu::always_inline]] inline bool MeasureShortRuns(std::uint64_t digits, std::uint64_t ends, LineScanState& state,
                                                    std::uint8_t*& out) {
  const std::uint64_t runs2 = digits & (digits >> 1);
  const std::uint64_t runs4 = runs2 & (runs2 >> 2);
  // The line that goes on from the last block: its longest run before, and
  // the one across the edge. Up to 9, its result stays one digit.
  const RunLength first = Larger(state.longestRun, state.currentRun + TrailingZerosOrWidth(~digits));
  if (((runs4 & (runs4 >> 4)) != 0) | (first > kMostCarried)) return false;
  const std::uint64_t runs3 = runs2 & (digits >> 2);
  const std::uint64_t runs5 = runs4 & (digits >> 4);
  const std::uint64_t runs6 = runs4 & (runs2 >> 4);
  const std::uint64_t runs7 = runs4 & (runs3 >> 4);
  const std::uint64_t open = ~ends;
  unsigned last = 0;  // the longest run after the last LF: the marks carried out
  const auto marked = [&](std::uint64_t runs) {
    std::uint64_t sum = 0;
    last += __builtin_add_overflow(open, runs, &sum) ? 1U : 0U;
    return sum & ends;
  };
  const std::uint64_t with1 = marked(digits), with2 = marked(runs2), with3 = marked(runs3), with4 = marked(runs4);
  const std::uint64_t with5 = marked(runs5), with6 = marked(runs6), with7 = marked(runs7);
  // The sets are nested, so the count's bits are these alternating sums.
  const std::uint64_t ones = with1 ^ with2 ^ with3 ^ with4 ^ with5 ^ with6 ^ with7;
  const std::uint64_t twos = with2 ^ with4 ^ with6;
  if (ends != 0) {
    std::uint8_t* const firstResult = out;
    out = Write(ends, ones, twos, with4, out);
    RaiseFirstDigit(firstResult, first);
    state.longestRun = last;
  } else {
    state.longestRun = Larger(first, last);
  }
  state.currentRun = LeadingZerosOrWidth(~digits);
  state.lineOpen = (ends >> 63) == 0;
  return true;
}

// Writes, for every LF of ends in order, the digit '0' + r, where bit i of
// the planes ones and twos spells r (0 to 3) for the line that ends at bit i,
// the first line's result at least least (0 to 9), for its runs in earlier
// blocks. May store past the digits it writes, up to 64 bytes from out, even
// with no LF.
using TinyLineWriter = std::uint8_t* (*)(std::uint64_t ends, std::uint64_t ones, std::uint64_t twos,
                                         RunLength least, std::uint8_t* out);

// A short-line writer as one for results of at most 3.
template <ShortLineWriter Write>
inline std::uint8_t* WriteTinyWith(std::uint64_t ends, std::uint64_t ones, std::uint64_t twos, RunLength least,
                                   std::uint8_t* out) {
  // A defined byte where the first result goes, for a block without LF.
  *out = '0';
  std::uint8_t* const end = Write(ends, ones, twos, 0, out);
  RaiseFirstDigit(out, least);
  return end;
}

// As MeasureShortRuns, for a block whose runs are at most 3 long and that
// holds no byte 26 and no CR between digits, as text of very short lines and
// random bytes are made of: returns false, and does nothing, for any other
// block. One branch a block, on all of that at once, and none on where its
// lines end, which in random bytes is a toss-up. Leaves the line's lineOpen
// to the loop.
//
// The open line's run from before stays short without a test: a block that
// it takes begins and ends with a run of at most 3, so with longest at most
// kMostCarried and current at most kMostTinyCarried, as the loop makes sure
// before its first block, the run across the edge is at most kMostCarried
// too, and so are longest and current after the block.
inline constexpr RunLength kMostTinyCarried = kMostCarried - 3;

template <TinyLineWriter Write>
[[gnu::always_inline]] inline bool MeasureTinyRuns(std::uint64_t digits, std::uint64_t ends, std::uint64_t crs,
                                                   std::uint64_t stops, RunLength& longest, RunLength& current,
                                                   std::uint8_t*& out) {
  const std::uint64_t runs2 = digits & (digits >> 1);
  const std::uint64_t runs3 = runs2 & (digits >> 2);
  if ((stops | JoiningCrs(digits, crs, 64) | RunsOf4(digits)) != 0) return false;
  const RunLength first = Larger(longest, current + TrailingZerosOrWidth(~digits));
  const std::uint64_t open = ~ends;
  unsigned last = 0;  // the longest run after the last LF: the marks carried out
  const auto marked = [&](std::uint64_t runs) {
    std::uint64_t sum = 0;
    last += __builtin_add_overflow(open, runs, &sum) ? 1U : 0U;
    return sum;
  };
  const std::uint64_t with1 = marked(digits), with2 = marked(runs2), with3 = marked(runs3);
  out = Write(ends, with1 ^ with2 ^ with3, with2, first, out);
  // Without an LF the open line's runs are those before and those of the
  // block. A mask, as the compiler would make a branch of a choice.
  longest = Larger(last, first & (RunLength{0} - static_cast<RunLength>(ends == 0)));
  current = LeadingZerosOrWidth(~digits);
  return true;
}

// Whether the CRs of a block of count bytes give the right runs when taken
// as ordinary non-digits: unless one stands between digits (other CRs aside).
// Past either edge of the block the neighbour is assumed to be such a byte.
inline bool CrsEndRuns(std::uint64_t digits, std::uint64_t crs, unsigned count) {
  return crs == 0 || JoiningCrs(digits, crs, count) == 0;
}

// The same for a whole block, first ruling out the common case at less
// cost: a CR that an LF follows ends no run that goes on past it.
inline bool BlockCrsEndRuns(std::uint64_t digits, std::uint64_t ends, std::uint64_t crs) {
  return (crs & ~(ends >> 1)) == 0 || CrsEndRuns(digits, crs, 64);
}

// Measures one block of count bytes (1 to 64, no byte 26) from its masks, all
// limited to count bits: digits, LFs and CRs. Needs kScanRoom bytes at out.
// Always inlined: a call would keep the line's state in memory.
[[gnu::always_inline]] inline std::uint8_t* MeasureBlock(const std::uint8_t* bytes, std::uint64_t digits, std::uint64_t ends,
                                  std::uint64_t crs, unsigned count, LineScanState& state, LineTail& tail,
                                  std::uint8_t* out) {
  if (!CrsEndRuns(digits, crs, count)) {
    FlushTail(state, tail);
    return ScanBytes(bytes, count, state, out);
  }
  if (ends == 0) {
    FlushTail(state, tail);
    state.lineOpen = true;
    if (count == 64) {
      AddBlock(state, digits);
    } else {
      AddPiece(state, digits, count);
    }
    return out;
  }
  unsigned end = LowestSetBit(ends);
  RunLength result = 0;
  if (tail.length + end <= 64) {
    // The line's last bytes as one piece: the tail, then the block's first.
    const std::uint64_t piece = tail.digits | ((digits & LowBits(end)) << tail.length);
    result = LongestOnes(piece);
    // Most lines began in the tail: then the piece is the whole line.
    if ((state.currentRun | state.longestRun) != 0) {
      result = Larger(result, Larger(state.longestRun, state.currentRun + TrailingZerosOrWidth(~piece)));
    }
  } else {
    FlushTail(state, tail);
    AddPiece(state, digits & LowBits(end), end);
    result = Larger(state.longestRun, state.currentRun);
  }
  out = PutResult(out, result);
  unsigned start = end + 1;
  ends &= ends - 1;
  // Every further line lies wholly inside the block, shorter than 64 bytes.
  while (ends != 0) {
    end = LowestSetBit(ends);
    const unsigned length = end - start;
    // start < 64, as an LF lies after it; the mask says so to the analyser
    // and costs nothing, the processor masking shift counts alike.
    const std::uint64_t piece = (digits >> (start & 63U)) & ((std::uint64_t{1} << length) - 1);
    if (length <= 8) {
      *out++ = kShortRuns.digit[piece];  // a run of at most 8: one digit
    } else {
      out = PutSmallResult(out, LongestOnes(piece));
    }
    start = end + 1;
    ends &= ends - 1;
  }
  state.currentRun = 0;
  state.longestRun = 0;
  state.lineOpen = start < count;
  tail.digits = start < count ? digits >> start : 0;
  tail.length = start < count ? count - start : 0;
  return out;
}

}  // namespace
}  // namespace digitrun::scan
