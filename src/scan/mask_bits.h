#pragma once

// The bytes that the measure tells apart, and the bit arithmetic on the
// masks of a block of up to 64 bytes: one bit a byte, the first byte's in
// bit 0.

#include <cstdint>

#if defined(__BMI__) || defined(__LZCNT__)
#include <immintrin.h>
#endif

#include "longest_digit_run.h"
#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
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
// By any count, taken modulo 64: one instruction.
inline std::uint64_t RotateLeft(std::uint64_t x, unsigned by) { return (x << (by & 63U)) | (x >> ((0U - by) & 63U)); }
inline std::uint64_t RotateRight(std::uint64_t x, unsigned by) { return (x >> (by & 63U)) | (x << ((0U - by) & 63U)); }
inline RunLength Larger(RunLength a, RunLength b) { return a >= b ? a : b; }
// The same answers as IsDigitChar, kept here: that one is a single function
// for every file, built for whichever instruction set the linker keeps.
inline bool IsDigitByte(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - '0') < 10; }

// Where runs of at least Length set bits start (bit i where bits i to
// i + Length - 1 all are set), or end (bits i - Length + 1 to i), Length a
// power of two, by doubling: a run of 2n starts where one of n does and
// another starts n bits on. The measures of runs longer than they count need
// where runs end; the tiny and short ones widen toward the lower bits, which
// the compiler forms without scaled LEAs: with them, the AVX2 tiny loop ran
// slower.
template <unsigned Length>
inline std::uint64_t RunStarts(std::uint64_t x) {
  static_assert(Length != 0 && (Length & (Length - 1)) == 0, "a power of two");
  if constexpr (Length == 1) {
    return x;
  } else {
    const std::uint64_t half = RunStarts<Length / 2>(x);
    return half & (half >> (Length / 2));
  }
}
template <unsigned Length>
inline std::uint64_t RunEnds(std::uint64_t x) {
  static_assert(Length != 0 && (Length & (Length - 1)) == 0, "a power of two");
  if constexpr (Length == 1) {
    return x;
  } else {
    const std::uint64_t half = RunEnds<Length / 2>(x);
    return half & (half << (Length / 2));
  }
}

// The longest run of set bits, in a fixed number of steps: an early exit
// would be mispredicted on lines of mixed text. It and EitherHasLongerRun
// (open_line.h) widen their masks themselves, in the order of their search:
// over RunStarts, the long-line loop that inlines them was laid out worse.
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

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
