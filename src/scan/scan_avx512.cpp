// AVX-512: a whole block of 64 bytes per compare, with byte permutes, bit
// matrix products and byte counts. The only file built for AVX-512; it runs
// only where the processor check has found every part of it that it uses.
//
// A block's lines are measured as in nested_runs.h, with the 16 sums that
// carry the marks of runs of at least k digits to their LFs done eight at a
// time, one k in each 64-bit lane, and where a block holds a run of 17 or
// more, those of k up to 32 too; a run of 33 or more inside a block is
// measured apart. The sums are then turned around, so
// that each byte holds the marks of one position for eight k; counting their
// bits gives every position's result at once, and the LFs' are packed
// together and held until 64 are written as text at once; a first form does
// only the eight sums of runs of up to 8. Stretches of blocks without a run of 4 take
// the measure of tiny runs of short_runs.h. Its measure of short runs is
// not used here: with the sums in vectors, the nested measure cost less than
// it on text with numbers in it, where the vector units are as wide as the
// vectors.
#include <immintrin.h>

// g++ 12 takes the placeholder that its own AVX-512 headers start many
// results from for a value used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#ifndef DIGITRUN_SCAN_ISA  // the namespace of this file's code (scan/isa_namespace.h)
#define DIGITRUN_SCAN_ISA avx512
#endif
#include "scan/block_type.h"
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// AVX-512's block type: a block in one vector, compares into mask registers.
struct Avx512Block {
  using Vector = __m512i;
  using Compare = std::uint64_t;
  __m512i zero = _mm512_set1_epi8('0');
  __m512i ten = _mm512_set1_epi8(10);
  __m512i lf = _mm512_set1_epi8(0x0A);
  __m512i cr = _mm512_set1_epi8(0x0D);
  __m512i sub = _mm512_set1_epi8(0x1A);

  static Vector Load(const std::uint8_t* at) { return _mm512_loadu_si512(at); }
  static Vector Min(Vector a, Vector b) { return _mm512_min_epu8(a, b); }
  static Compare Or(Compare a, Compare b) { return a | b; }
  static Compare Equal(Vector v, Vector byte) { return _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, byte)); }
  Compare Digits(Vector v) const { return _cvtmask64_u64(_mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, zero), ten)); }
  Compare Others(Vector v) const { return _cvtmask64_u64(_mm512_cmpge_epu8_mask(_mm512_sub_epi8(v, zero), ten)); }
  Compare Small(Vector v) const { return _cvtmask64_u64(_mm512_cmple_epu8_mask(v, sub)); }
  static bool Any(Compare c) { return c != 0; }
  static std::uint64_t Mask(const Compare (&c)[1]) { return c[0]; }
  // The bytes that are LF, CR or byte 26, by one lookup of the low six bits:
  // the table holds each of those three at its own place and a byte that
  // matches no index elsewhere, so only they equal what they look up.
  static Compare Special(Vector v) {
    const __m512i table = _mm512_set_epi8(                                          //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                             // 63..48
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                             // 47..32
        0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // 31..16
        0, 0, 0x0D, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(0xFF));  // 15..0
    return _cvtmask64_u64(_mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(v, table), v));
  }
};

using Avx512 = Classifiers<Avx512Block>;

// The vectors that the loops of whole blocks use at every block, formed once
// a loop: the block type's and the nested measure's. Each is hidden from the
// compiler behind an empty statement, as otherwise it forms them again at
// every block rather than keep them in registers, of which there are plenty.
struct BlockConstants : Avx512Block {
  __m512i widen1 = Kept(_mm512_setr_epi64(0, 1, 1, 1, 1, 1, 1, 1));
  __m512i widen2 = Kept(_mm512_setr_epi64(0, 0, 1, 2, 2, 2, 2, 2));
  __m512i widen3 = Kept(_mm512_setr_epi64(0, 0, 0, 0, 1, 2, 3, 4));
  __m512i lane7 = Kept(_mm512_set1_epi64(7));
  __m512i turn = Kept(Turn());
  __m512i units = Kept(_mm512_set1_epi64(static_cast<long long>(0x8040201008040201ULL)));

  BlockConstants() {
    zero = Kept(zero);
    ten = Kept(ten);
    lf = Kept(lf);
    cr = Kept(cr);
    sub = Kept(sub);
  }
  static __m512i Kept(__m512i v) {
#ifndef DIGITRUN_SCAN_EMULATED  // emulated, a vector is no register
    __asm__("" : "+v"(v));
#endif
    return v;
  }
  // Byte 8j + i of a turned sum is byte j of lane i: eight k of the same
  // eight positions.
  static __m512i Turn() {
    static constexpr std::uint8_t kTurn[64] = {
        0, 8,  16, 24, 32, 40, 48, 56, 1, 9,  17, 25, 33, 41, 49, 57, 2, 10, 18, 26, 34, 42,
        50, 58, 3, 11, 19, 27, 35, 43, 51, 59, 4, 12, 20, 28, 36, 44, 52, 60, 5, 13, 21, 29,
        37, 45, 53, 61, 6, 14, 22, 30, 38, 46, 54, 62, 7, 15, 23, 31, 39, 47, 55, 63};
    return _mm512_loadu_si512(kTurn);
  }
};

// The loops' classifier, with the constants kept, for text whose bytes below
// 0x1B are LFs alone, as text with numbers in it mostly is: one compare for
// all those bytes shows that, and only a block with another of them is
// compared for CRs and bytes 26. Written out rather than taken from
// Classifiers: its form there, the same instructions, had the nested loops
// laid out and given registers otherwise, a fifth slower on lines of 120
// bytes.
[[gnu::always_inline]] inline BlockMasks ClassifyText(const BlockConstants& c, const std::uint8_t* bytes) {
  const __m512i v = Avx512Block::Load(bytes);
  BlockMasks masks{c.Digits(v), Avx512Block::Equal(v, c.lf), 0, 0};
  if ((c.Small(v) & ~masks.ends) != 0) {
    masks.crs = Avx512Block::Equal(v, c.cr);
    masks.stops = Avx512Block::Equal(v, c.sub);
  }
  return masks;
}

// The classifier for the loop of tiny runs, which keeps its constants. On
// random bytes, most blocks of which hold such a small byte, the one compare
// more cost less than it saved on short lines.
struct KeptClassifier {
  BlockConstants constants;
  [[gnu::always_inline]] BlockMasks operator()(const std::uint8_t* bytes) const {
    return ClassifyText(constants, bytes);
  }
};

// Bits gathered in one instruction, which every processor with AVX-512 has:
// CRs between digits are always taken out.
struct GatherBits {
  static constexpr bool kCompresses = true;
  static std::uint64_t Gather(std::uint64_t bits, std::uint64_t mask) { return _pext_u64(bits, mask); }
  // The writer of the loop of tiny runs: the planes' bits at the LFs
  // gathered, and each added to its byte at once. Stores 64 bytes from out,
  // whatever the number of lines.
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    __m512i digits = _mm512_set1_epi8('0');
    for (unsigned b = 0; b < Planes; ++b) {
      digits = _mm512_mask_add_epi8(digits, _cvtu64_mask64(_pext_u64(planes[b], ends)), digits,
                                    _mm512_set1_epi8(static_cast<char>(1U << b)));
    }
    digits = _mm512_mask_max_epu8(digits, 1, digits, _mm512_set1_epi8(static_cast<char>('0' + least)));
    _mm512_storeu_si512(out, digits);
    return out + __builtin_popcountll(ends);
  }
};

// The largest result that a byte of values may hold: two digits at most.
inline constexpr RunLength kMostHeld = kMostSmallResult;

// A result of 0 to kMostHeld for each of the first lines byte of values,
// written as text: one byte each while all are below 10, else one or two.
// Stores up to 128 bytes from out.
inline std::uint8_t* WriteResults(__m512i values, unsigned lines, std::uint8_t* out) {
  const __m512i zero = _mm512_set1_epi8('0');
  const std::uint64_t kept = LowBits(lines);
  const std::uint64_t tens = _cvtmask64_u64(_mm512_cmpge_epu8_mask(values, _mm512_set1_epi8(10))) & kept;
  if (tens == 0) {
    _mm512_storeu_si512(out, _mm512_add_epi8(values, zero));
    return out + lines;
  }
  // Results of two digits: each line's pair of bytes in kSmallNumbers, its
  // first digit kept only where it is 10 or more; the pairs in line order,
  // 32 lines a register, looked up as 16-bit entries of two pairs of
  // registers, those below 64 and those from 64. Values below 128 widen alike
  // with or without sign.
  const char* const table = kSmallNumbers.text[0];
  const __m512i below64Low = _mm512_loadu_si512(table);
  const __m512i below64High = _mm512_loadu_si512(table + 64);
  const __m512i from64Low = _mm512_loadu_si512(table + 128);
  const __m512i from64High = _mm512_loadu_si512(table + 192);
  const auto pairsOf = [&](__m256i half) {
    const __m512i index = _mm512_cvtepi8_epi16(half);
    const __m512i below64 = _mm512_permutex2var_epi16(below64Low, index, below64High);
    const __m512i from64 = _mm512_permutex2var_epi16(from64Low, index, from64High);
    return _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, _mm512_set1_epi16(64)), below64, from64);
  };
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  const std::uint64_t keepLow = _pdep_u64(tens, kEven) | _pdep_u64(kept, ~kEven);
  const std::uint64_t keepHigh = _pdep_u64(tens >> 32, kEven) | _pdep_u64(kept >> 32, ~kEven);
  const __m512i pairsLow = pairsOf(_mm512_castsi512_si256(values));
  const __m512i pairsHigh = pairsOf(_mm512_extracti64x4_epi64(values, 1));
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(_cvtu64_mask64(keepLow), pairsLow));
  out += __builtin_popcountll(keepLow);
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(_cvtu64_mask64(keepHigh), pairsHigh));
  return out + __builtin_popcountll(keepHigh);
}

// The most bytes that results held but not yet written take as text.
inline constexpr std::size_t kHeldRoom = 128;

// The results held, values[0, held), then one too long to hold, for the
// line whose run reaches 100. Not inlined: its steps in the loop would cost
// every other block.
[[gnu::noinline]] std::uint8_t* WriteHeldThenLong(const std::uint8_t* values, unsigned held, RunLength result,
                                                  std::uint8_t* out) {
  for (unsigned i = 0; i < held; ++i) out = PutSmallResult(out, values[i]);
  return PutResult(out, result);
}

// Results of 0 to 16, one per byte, held until 64 of them are written at
// once: in text with a line or two a block, one write of 64 costs far less
// than a write at every block.
struct PendingResults {
  // Room for 64 more than a full 64, in the scanning loop's frame; apart
  // from the count, so that the count stays in a register.
  std::uint8_t* values;
  unsigned held = 0;

  // The first lines bytes of values, held after those before.
  void Add(__m512i more, unsigned lines) {
    _mm512_storeu_si512(values + held, more);
    held += lines;
  }
  // Writes 64 once that many are held; needs 128 bytes of room at out.
  std::uint8_t* WriteIfFull(std::uint8_t* out) {
    if (held < 64) return out;
    out = WriteResults(_mm512_loadu_si512(values), 64, out);
    _mm512_storeu_si512(values, _mm512_loadu_si512(values + 64));
    held -= 64;
    return out;
  }
  std::uint8_t* WriteAll(std::uint8_t* out) {
    out = WriteIfFull(out);
    // Only the bytes held: those past them are left from before.
    out = WriteResults(_mm512_maskz_loadu_epi8(_cvtu64_mask64(LowBits(held)), values), held, out);
    held = 0;
    return out;
  }
};

// Byte i holds i.
constexpr std::uint8_t kPlaces[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                      32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                      48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// A block of digits, LFs and CRs with an LF or a CR, measured whole, as
// lines of digits are (digit_lines.h): every CR taken out first, as a lone
// one is dropped and one before an LF ends no run that the LF would not end;
// one in the last byte is then left out of the run, as the nested measure
// leaves it. Every line's length at once, the places of the LFs less those
// where the lines begin, packed in line order, is added to pending, the
// first line's raised to its run from before. In one path for a block with
// LFs and one without, which lines of about a block would mispredict. A
// first result too long to hold is written at out, after those held.
[[gnu::always_inline]] inline void HoldDigitLines(std::uint64_t ends, std::uint64_t crs, RunLength& longest,
                                                  RunLength& trailing, PendingResults& pending, std::uint8_t*& out) {
  unsigned count = 64;
  if (crs != 0) {
    ends = _pext_u64(ends, ~crs);
    count -= static_cast<unsigned>(__builtin_popcountll(crs));
  }
  // The bytes past count are no line's.
  const std::uint64_t past = ~LowBits(count);
  const RunLength first = Larger(longest, trailing + TrailingZerosOrWidth(ends | past));
  // Loaded here, as a register kept for it cost the loop's other blocks.
  const __m512i places = _mm512_loadu_si512(kPlaces);
  // The first line begins at the block's first byte, each other after an LF.
  const __m512i stopAt = _mm512_maskz_compress_epi8(_cvtu64_mask64(ends), places);
  const __m512i startAt = _mm512_maskz_compress_epi8(_cvtu64_mask64((ends << 1) | 1U), places);
  __m512i values = _mm512_mask_set1_epi8(_mm512_sub_epi8(stopAt, startAt), 1, static_cast<char>(first));
  auto lines = static_cast<unsigned>(__builtin_popcountll(ends));
  if (__builtin_expect(static_cast<int>((first > kMostHeld) & (ends != 0)), 0) != 0) {
    out = WriteHeldThenLong(pending.values, pending.held, first, out);
    pending.held = 0;
    values = _mm512_maskz_compress_epi8(_cvtu64_mask64(~std::uint64_t{1}), values);
    --lines;
  }
  pending.Add(values, lines);
  // After the last LF: digits. Chosen by arithmetic: as choices, the
  // compiler has laid out the loop's test of a long line's blocks with the
  // LFs first, which lines of 60 to 180 bytes mispredict.
  const RunLength after = LeadingZerosOrWidth(ends) - static_cast<RunLength>(64U - count);
  const RunLength open = -static_cast<RunLength>(ends == 0);
  trailing = after + (trailing & open);
  longest = Larger(trailing, longest & open);
}

// Measures one whole block (no byte 26) from its masks, every line of it.
// With AllRuns it takes every such block, its runs of up to kMostNested
// counted by their marks, where it holds a longer one those of up to 32 as
// well, and one of 33 or more inside it (long_runs.h) measured apart; without,
// only blocks whose runs are at most 8 long and whose open line's at most
// kMostNested, returning false, and doing nothing, for any other. longest is
// the open line's longest run so far, trailing its run in progress. Its
// results are added to pending; one too long to hold is written at out,
// after those held.
template <bool AllRuns>
[[gnu::always_inline]] inline bool MeasureNestedAvx512(std::uint64_t digits, std::uint64_t ends, std::uint64_t crs,
                                                       RunLength& longest, RunLength& trailing,
                                                       PendingResults& pending, std::uint8_t*& out,
                                                       __m512i& runs, const BlockConstants& c) {
  if constexpr (AllRuns) {
    // Lines of digits, and digits alone: they would not count in runs.
    if (__builtin_expect(static_cast<int>((digits | ends | crs) == ~std::uint64_t{0}), 0) != 0) {
      // A block of digits alone only adds to the run. (Any block without
      // line end so taken cost lines of one or two blocks with runs of 8 to
      // 12 dearly, in mispredicted branches.)
      if (digits == ~std::uint64_t{0}) {
        trailing += 64;
        longest = Larger(longest, trailing);
      } else {
        HoldDigitLines(ends, crs, longest, trailing, pending, out);
      }
      return true;
    }
  }
  unsigned count = 64;
  if (!TakeOutCrs<GatherBits>(digits, ends, crs, count)) return false;
  // The line open from the block before: its longest run, and the one that
  // goes on into this block.
  const RunLength first = Larger(longest, trailing + TrailingZerosOrWidth(~digits));
  // Lane k - 1 of low: where a run of at least k digits ends, for k from 1
  // to 8, each run widened by up to its own length three times; lane k - 1
  // of high the same for 8 + k, a run of 8 with one of k before it. In
  // vectors rather than in general registers, which the loop around needs.
  const __m512i bits = _mm512_set1_epi64(static_cast<long long>(digits));
  __m512i low = _mm512_and_si512(bits, _mm512_sllv_epi64(bits, c.widen1));
  low = _mm512_and_si512(low, _mm512_sllv_epi64(low, c.widen2));
  low = _mm512_and_si512(low, _mm512_sllv_epi64(low, c.widen3));
  __m512i high = _mm512_setzero_si512();
  if constexpr (AllRuns) {
    high = _mm512_and_si512(_mm512_permutexvar_epi64(c.lane7, low), _mm512_slli_epi64(low, 8));
  } else {
    // A run of 9: one of 8 with a digit 8 before its end. Seldom, and marked
    // so, the refusal stays off the loop's straight path.
    const bool longer = _mm512_mask_test_epi64_mask(0x80, low, _mm512_slli_epi64(bits, 8)) != 0;
    if (__builtin_expect(static_cast<int>(longer) | static_cast<int>(first > kMostNested), 0) != 0) return false;
  }
  // Lane k - 1 of runs gathers the runs of k of a stretch of blocks.
  if constexpr (!AllRuns) runs = _mm512_or_si512(runs, low);
  // Each mark carried up to the LF of its line; the sums that overflow hold
  // the marks of the line still open at the block's end.
  const std::uint64_t notEnds = ~ends;
  const __m512i open = _mm512_set1_epi64(static_cast<long long>(notEnds));
  // The sums turned (BlockConstants::Turn); the bit matrix product with the
  // unit bytes then makes byte m of each group of eight the marks of
  // position 8j + m.
  const auto marks = [&](__m512i sum) {
    return _mm512_gf2p8affine_epi64_epi8(c.units, _mm512_permutexvar_epi8(c.turn, sum), 0);
  };
  unsigned last = 0;  // the marks carried out of the block
  const auto counted = [&](__m512i lanes) {
    const __m512i sum = _mm512_add_epi64(open, lanes);
    last += static_cast<unsigned>(__builtin_popcount(_mm512_cmplt_epu64_mask(sum, open)));
    return _mm512_popcnt_epi8(marks(sum));
  };
  __m512i results = counted(low);
  if constexpr (AllRuns) {
    results = _mm512_add_epi8(results, counted(high));
    // Where a run of 17 or more lies in the block, lane k - 1 the same for
    // 16 + k, a run of 16 with one of k before it, which counts runs of up
    // to 32; those that the open line carries in or out too, as they count
    // no more than their part in the block. Whether the block holds one is
    // asked of the digits in general registers, which answer before the
    // vector sums do, so that a mispredicted block loses less.
    const std::uint64_t runs16 = RunEnds<16>(digits);
    if (__builtin_expect(static_cast<int>((runs16 & (digits << 16)) != 0), 0) != 0) {
      const __m512i lanes16 = _mm512_permutexvar_epi64(c.lane7, high);
      const __m512i upTo24 = _mm512_and_si512(lanes16, _mm512_slli_epi64(low, 16));
      const __m512i upTo32 = _mm512_and_si512(lanes16, _mm512_slli_epi64(high, 16));
      results = _mm512_add_epi8(results, _mm512_add_epi8(counted(upTo24), counted(upTo32)));
      // A run of 33 or more inside the block (long_runs.h): at most one
      // fits, with a non-digit before it. Measured apart, its length raised
      // into its LF's byte, where the lanes give 32, or for the open line
      // into what it carries.
      std::uint64_t above32 = runs16 & (runs16 << 16) & (digits << 32) & LongRunEnds(digits, count);
      if (above32 != 0) {
        const LongRun run = NextLongRun(above32, digits, ends);
        results = _mm512_mask_max_epu8(results, _cvtu64_mask64(run.lf), results,
                                       _mm512_set1_epi8(static_cast<char>(run.length)));
        last = static_cast<unsigned>(Larger(last, run.lf == 0 ? run.length : 0));
      }
    }
  }
  // The LFs' results in line order, the first at least what its line had
  // before the block.
  __m512i values = _mm512_maskz_compress_epi8(_cvtu64_mask64(ends), results);
  values = _mm512_mask_max_epu8(values, 1, values, _mm512_set1_epi8(static_cast<char>(first)));
  auto lines = static_cast<unsigned>(__builtin_popcountll(ends));
  // A line whose run from before is too long to hold, once a line at most:
  // its result is that run, written after those held.
  if (AllRuns && __builtin_expect(static_cast<int>((first > kMostHeld) & (ends != 0)), 0) != 0) {
    out = WriteHeldThenLong(pending.values, pending.held, first, out);
    pending.held = 0;
    values = _mm512_maskz_compress_epi8(_cvtu64_mask64(~std::uint64_t{1}), values);
    --lines;
  }
  pending.Add(values, lines);
  // Without an LF the open line's runs are those before and those of the block.
  longest = ends == 0 ? Larger(last, first) : RunLength{last};
  trailing = TrailingRun(digits, count, trailing);
  return true;
}

// MeasureNestedAvx512<AllRuns>, for ScanNestedRuns. Without AllRuns, hands
// back to the loop of tiny runs after a stretch of kTinyAgainBlocks blocks
// without a run of 4; with AllRuns never, as runs of 4 are seldom far apart
// where there are runs of 9. With AllRuns it takes long lines itself: lines
// of 60 to 180 bytes (row L120) ran a fifth slower in a loop without the call.
template <bool AllRuns>
struct Avx512Measure {
  struct Scratch {
    std::uint8_t values[128];  // PendingResults::values
  };
  static constexpr std::size_t kBlockText = kNestedBlockText;
  static constexpr std::size_t kExtraRoom = kHeldRoom + kBlockText;
  static constexpr std::size_t kStretch = AllRuns ? 0 : kTinyAgainBlocks;
  static constexpr bool kTakesLongLines = AllRuns;
  BlockConstants constants;
  PendingResults pending;
  // Lane k - 1 gathers the runs of k of a stretch of blocks.
  __m512i runs = _mm512_setzero_si512();

  explicit Avx512Measure(Scratch& scratch) : pending{scratch.values} {}
  [[gnu::always_inline]] BlockMasks Classify(const std::uint8_t* bytes) const {
    return ClassifyText(constants, bytes);
  }
  [[gnu::always_inline]] bool Take(const std::uint8_t*, const std::uint8_t*, const BlockMasks& masks,
                                   RunLength& longest, RunLength& trailing, std::uint8_t*& out) {
    if (!MeasureNestedAvx512<AllRuns>(masks.digits, masks.ends, masks.crs, longest, trailing, pending, out, runs,
                                      constants)) {
      return false;
    }
    out = pending.WriteIfFull(out);
    return true;
  }
  static bool Again() { return false; }
  // Lane 3 gathers where runs of at least 4 end. Not while the open line's
  // longest run is more than the tiny loop takes, which would send the
  // line's blocks back at once; the run in progress after a block without
  // a run of 4 is at most 3, which it takes.
  bool AgainAfter(RunLength longest) {
    const bool again = _mm512_mask_test_epi64_mask(0x08, runs, runs) == 0 && longest <= kMostCarried;
    runs = _mm512_setzero_si512();
    return again;
  }
  std::uint8_t* Finish(std::uint8_t* out) { return pending.WriteAll(out); }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesAvx512(const std::uint8_t* data, std::size_t size, LineScanState& state,
                            std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  using Isa = Avx512;
  // Tiny runs, runs of up to 8, and any runs.
  using Modes = ModeTable<Mode::Tiny, ScanTinyRuns<KeptClassifier, GatherBits>,                //
                          Mode::NestedUpTo8, ScanNestedRuns<Isa, Avx512Measure<false>>,  //
                          Mode::NestedAll, ScanNestedRuns<Isa, Avx512Measure<true>>>;
  return ScanBlocks<Isa, Modes>(data, size, state, out, room);
}

}  // namespace digitrun::scan
