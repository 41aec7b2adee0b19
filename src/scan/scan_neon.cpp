// Advanced SIMD (NEON), 16 bytes per compare: part of every AArch64
// processor, so it needs no check before it runs. NEON has no byte mask
// instruction: a compare's bytes become bits by weighting each byte with its
// bit and adding neighbours pairwise, and "is any byte set" is asked of the
// compare shifted right and narrowed to four bits a byte. The block loop and
// both measures of whole blocks are the x86-64 kernels' own; only the
// primitives of the block type and the writers of results are NEON's.
#include <arm_acle.h>
#include <arm_neon.h>

#define DIGITRUN_SCAN_ISA neon  // the namespace of this file's code (scan/isa_namespace.h)
#include "scan/block_type.h"
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// NEON's block type: a block in four vectors.
struct NeonBlock {
  using Vector = uint8x16_t;
  using Compare = uint8x16_t;
  uint8x16_t lf = vdupq_n_u8(kLf);
  uint8x16_t cr = vdupq_n_u8(kCr);
  uint8x16_t sub = vdupq_n_u8(0x1A);

  static Vector Load(const std::uint8_t* at) { return vld1q_u8(at); }
  static Vector Min(Vector a, Vector b) { return vminq_u8(a, b); }
  static Compare Or(Compare a, Compare b) { return vorrq_u8(a, b); }
  static Compare Equal(Vector v, Vector byte) { return vceqq_u8(v, byte); }
  static Compare Digits(Vector v) { return vcltq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10)); }
  static Compare Others(Vector v) { return vcgeq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10)); }
  static Compare Small(Vector v) { return vcleq_u8(v, vdupq_n_u8(0x1A)); }
  // Its 16-bit lanes shifted right by 4 and narrowed keep four bits of each
  // byte, 64 bits in all.
  static bool Any(Compare c) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(c), 4)), 0) != 0;
  }
  static std::uint64_t Mask(const Compare (&c)[4]) {
    const uint8x16_t folded = Folded(c);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(folded, folded)), 0);
  }
  // The pairwise sum of two folds gives both masks at once.
  static void MaskPair(const Compare (&first)[4], const Compare (&second)[4], std::uint64_t& low,
                       std::uint64_t& high) {
    const uint64x2_t both = vreinterpretq_u64_u8(vpaddq_u8(Folded(first), Folded(second)));
    low = vgetq_lane_u64(both, 0);
    high = vgetq_lane_u64(both, 1);
  }
  // The 64 compares folded to 16 bytes: each byte of a compare kept as its
  // bit within its 8-byte half, and neighbours added pairwise.
  static uint8x16_t Folded(const Compare (&c)[4]) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    return vpaddq_u8(vpaddq_u8(vandq_u8(c[0], weights), vandq_u8(c[1], weights)),
                     vpaddq_u8(vandq_u8(c[2], weights), vandq_u8(c[3], weights)));
  }
};

// Each bit of plane as a byte, 0 or 0xFF, for the 16 positions from 16 * quarter.
inline uint8x16_t SpreadBits(uint8x16_t plane, unsigned quarter) {
  const auto low = static_cast<std::uint8_t>(2 * quarter);
  const auto high = static_cast<std::uint8_t>(2 * quarter + 1);
  const uint8x16_t select = {low, low, low, low, low, low, low, low, high, high, high, high, high, high, high, high};
  const uint8x16_t bit = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  return vtstq_u8(vqtbl1q_u8(plane, select), bit);
}

// The spread writer: for a block of many lines, the digit of every position,
// then those at the LFs packed together, eight positions at a time by a table
// of byte orders, as NEON has no bit gather; a few lines, as in text, cost
// less one at a time. Bit b of a position's digit is in p[b], for b below
// Planes; every digit must be at most 9, the first at least least. Stores up
// to 64 bytes from out.
template <unsigned Planes>
[[gnu::always_inline]] inline std::uint8_t* SpreadDigits(std::uint64_t ends, const std::uint64_t* p, unsigned least,
                                                   std::uint8_t* out) {
  if (__builtin_popcountll(ends) < static_cast<int>(kSpreadLinesNeon)) {
    return WriteEachLine<Planes, true>(ends, p, least, out);
  }
  std::uint8_t* const first = out;
  uint8x16_t planes[Planes];
  for (unsigned b = 0; b < Planes; ++b) planes[b] = vreinterpretq_u8_u64(vdupq_n_u64(p[b]));
  for (unsigned quarter = 0; quarter < 4; ++quarter) {
    // A set bit spreads to 0xFF, that is -1: '0' less 1, 2, 4 and 8 times it.
    uint8x16_t digits = vsubq_u8(vdupq_n_u8('0'), SpreadBits(planes[0], quarter));
    for (unsigned b = 1; b < Planes; ++b) {
      digits = vmlsq_u8(digits, SpreadBits(planes[b], quarter), vdupq_n_u8(static_cast<std::uint8_t>(1U << b)));
    }
    for (unsigned half = 0; half < 2; ++half) {
      const auto mask = static_cast<unsigned>((ends >> (16 * quarter + 8 * half)) & 0xFFU);
      const uint8x8_t bytes = half == 0 ? vget_low_u8(digits) : vget_high_u8(digits);
      vst1_u8(out, vtbl1_u8(bytes, vcreate_u8(kCompress.order[mask])));
      out += kCompress.count[mask];
    }
  }
  RaiseFirstDigit(first, least);
  return out;
}

// kSmallNumbers' text and length of each number in one word, the length in
// the top byte: one load a result, and the length one shift of it.
struct SmallNumberWords {
  std::uint64_t word[128];
};

constexpr SmallNumberWords MakeSmallNumberWords() {
  SmallNumberWords words{};
  for (unsigned value = 0; value < 128; ++value) {
    words.word[value] = static_cast<std::uint8_t>(kSmallNumbers.text[value][0]) |
                        static_cast<std::uint64_t>(static_cast<std::uint8_t>(kSmallNumbers.text[value][1])) << 8 |
                        static_cast<std::uint64_t>(kSmallNumbers.length[value]) << 56;
  }
  return words;
}

constexpr SmallNumberWords kSmallNumberWords = MakeSmallNumberWords();

// A result below 100 from its word: two bytes stored, one or two kept.
[[gnu::always_inline]] inline std::uint8_t* PutSmallWord(std::uint8_t* out, unsigned value) {
  const std::uint64_t word = kSmallNumberWords.word[value];
  const auto text = static_cast<std::uint16_t>(word);
  std::memcpy(out, &text, 2);
  return out + (word >> 56);
}

// The results of spaced lines (AreSpacedLines), one or two digits each, with
// no bit gather: the planes packed into two words, so that each line's result
// is one shift and one AND away. In below, bits p to p + 5 hold the result of
// the line whose LF is at p (exact for the first line, which lies below bit
// 58); above is SpacedResults, exact for every line after the first. The planes hold bits at the LFs of ends alone. Up to 64
// results of up to 99, the first at least least.
[[gnu::always_inline]] inline std::uint8_t* WriteSpacedLines(std::uint64_t ends, const std::uint64_t* planes,
                                                             unsigned least, std::uint8_t* out) {
  std::uint64_t below = 0;
  for (unsigned b = 0; b < kResultPlanes; ++b) below |= planes[b] << b;
  const std::uint64_t above = SpacedResults(planes);
  const auto first = static_cast<unsigned>((below >> LowestSetBit(ends)) & LowBits(kResultPlanes));
  out = PutSmallWord(out, first >= least ? first : least);
  // The other LFs, each moved down by five, bit-reversed so that the lowest
  // is the count of leading zeros and is cleared from the top.
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  std::uint64_t left = __rbitll((ends & (ends - 1)) >> (kResultPlanes - 1));
  do {
    const auto at = static_cast<unsigned>(__builtin_clzll(left));
    out = PutSmallWord(out, static_cast<unsigned>((above >> at) & LowBits(kResultPlanes)));
    left &= ~(kTop >> at);
  } while (left != 0);
  return out;
}

// The nested measure's part for NEON: no bit gather, so a CR between digits
// sends the block to the general path. Spaced lines, as in text of numbers,
// go to WriteSpacedLines; other blocks whose results are all one digit to the
// spread writer.
struct TableBits {
  static constexpr bool kCompresses = false;
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    return SpreadDigits<Planes>(ends, planes, least, out);
  }
  [[gnu::always_inline]] static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least,
                                                    std::uint8_t* out) {
    // Most blocks of long lines have no LF: then no count of lines, which
    // NEON takes in a few steps.
    if (ends == 0) return out;
    if (AreSpacedLines(ends, ends & (ends - 1))) return WriteSpacedLines(ends, planes.plane, least, out);
    if (AnyTwoDigitResult(planes, least)) return WriteEachNestedResult(ends, planes, least, out);
    return SpreadDigits<4>(ends, planes.plane, least, out);
  }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesNeon(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  using Isa = Classifiers<NeonBlock>;
  return ScanBlocks<Isa, ShortRunModes<Isa, TableBits>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
