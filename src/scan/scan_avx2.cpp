// AVX2: 32 bytes per compare. The only file built for AVX2; it runs only
// where the processor check has found that instruction set.
#include <immintrin.h>

#ifndef DIGITRUN_SCAN_ISA  // the namespace of this file's code (scan/isa_namespace.h)
#define DIGITRUN_SCAN_ISA avx2
#endif
#include "scan/block_type.h"
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// AVX2's block type: a block in two vectors.
struct Avx2Block {
  using Vector = __m256i;
  using Compare = __m256i;
  __m256i lf = _mm256_set1_epi8(0x0A);
  __m256i cr = _mm256_set1_epi8(0x0D);
  __m256i sub = _mm256_set1_epi8(0x1A);

  static Vector Load(const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  static Vector Min(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
  static Compare Or(Compare a, Compare b) { return _mm256_or_si256(a, b); }
  static Compare Equal(Vector v, Vector byte) { return _mm256_cmpeq_epi8(v, byte); }
  // As SSE2's (scan_sse2.cpp).
  static Compare Digits(Vector v) {
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)),
                             _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - '0'))));
  }
  static Compare Others(Vector v) {
    return _mm256_adds_epu8(_mm256_sub_epi8(v, _mm256_set1_epi8('0')), _mm256_set1_epi8(0x80 - 10));
  }
  // Not 0 where v is at most 0x1A, which the test of all bits takes as it is.
  static Compare Small(Vector v) { return _mm256_subs_epu8(_mm256_set1_epi8(0x1B), v); }
  static bool Any(Compare c) { return _mm256_testz_si256(c, c) == 0; }
  static std::uint64_t Mask(const Compare (&c)[2]) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(c[0]))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(c[1]))) << 32;
  }
};

// One byte per bit of the plane, 0 or weight.
inline __m256i SpreadBits(std::uint64_t plane, __m256i select, char weight) {
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
  const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(plane)), select);
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit), _mm256_set1_epi8(weight));
}

// The spread writer, for processors whose bit deposit is slow: the digits of
// every bit position, then those at the LFs packed together, eight positions
// at a time by a table of byte orders.
template <unsigned Planes>
std::uint8_t* SpreadDigits(std::uint64_t ends, const std::uint64_t* planes, unsigned least, std::uint8_t* out) {
  // A line or two, as in text: the loop costs less than the spreading.
  if (__builtin_popcountll(ends) < static_cast<int>(kSpreadLinesAvx2)) {
    return WriteEachLine<Planes>(ends, planes, least, out);
  }
  const __m256i low = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                       2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(4));
  const __m256i zero = _mm256_set1_epi8('0');
  std::uint8_t digits[64];
  for (std::size_t half = 0; half < 2; ++half) {
    const __m256i select = half == 0 ? low : high;
    __m256i value = SpreadBits(planes[0], select, 1);
    for (unsigned b = 1; b < Planes; ++b) {
      value = _mm256_or_si256(value, SpreadBits(planes[b], select, static_cast<char>(1U << b)));
    }
    // Unaligned on purpose: Win64 does not align the stack for 32-byte stores.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits + 32 * half), _mm256_add_epi8(value, zero));
  }
  std::uint8_t* const first = out;
  for (unsigned group = 0; group < 8; ++group) {
    const auto mask = static_cast<unsigned>((ends >> (8 * group)) & 0xFFU);
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(digits + std::size_t{8} * group));
    const __m128i order = _mm_cvtsi64_si128(static_cast<long long>(kCompress.order[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
    out += __builtin_popcount(mask);
  }
  RaiseFirstDigit(first, least);
  return out;
}

// The planes' bits at the LFs, already gathered, deposited one per byte as
// the digits of count results, eight lines a round; bit b of a result is in
// gathered[b]. The rounds are fixed for up to kDepositFirstLines,
// kDepositMiddleLines and 64 lines, so that how many lines a block holds is
// seldom a mispredicted branch. Stores up to 64 bytes from out.
template <unsigned Planes>
std::uint8_t* DepositDigits(const std::uint64_t (&gathered)[Planes], unsigned count, std::uint8_t* out) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
  const auto round = [&](unsigned index) {
    const unsigned shift = 8 * index;
    std::uint64_t digits = kEveryByte * '0';
    for (unsigned b = 0; b < Planes; ++b) digits |= _pdep_u64(gathered[b] >> shift, kEveryByte << b);
    std::memcpy(out + shift, &digits, sizeof digits);
  };
  static_assert(kDepositFirstLines % 8 == 0 && kDepositMiddleLines % 8 == 0 && kDepositMiddleLines <= 64);
  for (unsigned index = 0; index < kDepositFirstLines / 8; ++index) round(index);
  if (count > kDepositFirstLines) {
    for (unsigned index = kDepositFirstLines / 8; index < kDepositMiddleLines / 8; ++index) round(index);
    if (count > kDepositMiddleLines) {
      for (unsigned index = kDepositMiddleLines / 8; index < 8; ++index) round(index);
    }
  }
  return out + count;
}

// The nested measure's sums (CarryMarks in nested_runs.h) four to a
// register, for both writers: lane i of register g sums the marks of runs of
// at least k = 4g + i + 1, which shifts and ANDs build from the digits, each
// register from the one before. The carry out of the top, found by an
// unsigned compare, counts the open line's marks, and each plane is an
// exclusive or of lanes: fewer instructions than 16 sums one at a time.
struct VectorMarks {
  [[gnu::always_inline]] static void CarryMarks(std::uint64_t digits, std::uint64_t open, ResultPlanes& planes,
                                                unsigned& last) {
    const __m256i runs1 = _mm256_set1_epi64x(static_cast<long long>(digits));
    // Runs of 1, 2, 2, 2, then of 1, 2, 3, 4.
    __m256i low = _mm256_and_si256(runs1, _mm256_sllv_epi64(runs1, _mm256_setr_epi64x(0, 1, 1, 1)));
    low = _mm256_and_si256(low, _mm256_sllv_epi64(low, _mm256_setr_epi64x(0, 0, 1, 2)));
    // A run of 4 + j ends where one of 4 does and one of j ended 4 before.
    const __m256i upTo8 = _mm256_and_si256(_mm256_permute4x64_epi64(low, 0xFF), _mm256_slli_epi64(low, 4));
    const __m256i runs8 = _mm256_permute4x64_epi64(upTo8, 0xFF);
    const __m256i upTo12 = _mm256_and_si256(runs8, _mm256_slli_epi64(low, 8));
    const __m256i upTo16 = _mm256_and_si256(runs8, _mm256_slli_epi64(upTo8, 8));
    const __m256i others = _mm256_set1_epi64x(static_cast<long long>(open));
    const __m256i sums[4] = {_mm256_add_epi64(others, low), _mm256_add_epi64(others, upTo8),
                             _mm256_add_epi64(others, upTo12), _mm256_add_epi64(others, upTo16)};
    // A sum carried out of the top where it is below others, unsigned.
    const __m256i sign = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL));
    const __m256i bound = _mm256_xor_si256(others, sign);
    __m256i carried[4];
    for (unsigned g = 0; g < 4; ++g) carried[g] = _mm256_cmpgt_epi64(bound, _mm256_xor_si256(sums[g], sign));
    // Each carried lane becomes two bytes of the mask.
    const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(carried[0], carried[1]),
                                              _mm256_packs_epi32(carried[2], carried[3]));
    last = static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(packed)))) / 2;
    // Lane i of all: the sums of k = i + 1 modulo 4.
    const __m256i all = _mm256_xor_si256(_mm256_xor_si256(sums[0], sums[1]), _mm256_xor_si256(sums[2], sums[3]));
    const __m128i fourths = _mm256_extracti128_si256(all, 1);
    const __m128i halves = _mm_xor_si128(_mm256_castsi256_si128(all), fourths);
    const __m128i eighths = _mm256_extracti128_si256(_mm256_xor_si256(sums[1], sums[3]), 1);
    const auto even = static_cast<std::uint64_t>(_mm_extract_epi64(halves, 1));
    planes.plane[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) ^ even;
    planes.plane[1] = even;
    planes.plane[2] = static_cast<std::uint64_t>(_mm_extract_epi64(fourths, 1));
    planes.plane[3] = static_cast<std::uint64_t>(_mm_extract_epi64(eighths, 1));
    planes.plane[4] = static_cast<std::uint64_t>(_mm_extract_epi64(_mm256_extracti128_si256(sums[3], 1), 1));
  }
};

// The writer of the AVX2 kernel without bit deposits: spread, else one line
// at a time; its nested measure carries the marks in vector lanes too.
struct SpreadText : SoftwareBits, VectorMarks {
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    return SpreadDigits<Planes>(ends, planes, least, out);
  }

  // The nested results one line at a time; four lines or more that each lie
  // at least kResultPlanes bytes after the one before, as in text of short
  // lines, from one word (WriteSpacedLines).
  static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least, std::uint8_t* out) {
    const std::uint64_t rest = ends & (ends - 1);
    const std::uint64_t third = rest & (rest - 1);
    if (((third & (third - 1)) != 0) && AreSpacedLines(ends, rest)) {
      return WriteSpacedLines(ends, planes.plane, least, out);
    }
    return WriteEachNestedResult(ends, planes, least, out);
  }

  // Spaced lines' results, each after the first one shift away (SpacedResults).
  static std::uint8_t* WriteSpacedLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                        std::uint8_t* out) {
    const std::uint64_t packed = SpacedResults(planes);
    out = WriteEachLine<kResultPlanes>(ends & (0 - ends), planes, least, out);
    for (std::uint64_t left = ends & (ends - 1); left != 0; left &= left - 1) {
      const unsigned at = LowestSetBit(left) - (kResultPlanes - 1);
      out = PutSmallResult(out, static_cast<unsigned>((packed >> at) & LowBits(kResultPlanes)));
    }
    return out;
  }
};

// For packing the text of eight results, each a 16-bit lane of its tens
// and its last digit, with one byte shuffle: for each 8-bit mask of the
// results of two digits, the bytes to keep in order, the tens only there.
struct TwoDigitOrderTable {
  alignas(16) std::uint8_t order[256][16];
};

constexpr TwoDigitOrderTable MakeTwoDigitOrderTable() {
  TwoDigitOrderTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned taken = 0;
    for (unsigned line = 0; line < 8; ++line) {
      if (((mask >> line) & 1U) != 0) table.order[mask][taken++] = static_cast<std::uint8_t>(2 * line);
      table.order[mask][taken++] = static_cast<std::uint8_t>(2 * line + 1);
    }
  }
  return table;
}

constexpr TwoDigitOrderTable kTwoDigitOrder = MakeTwoDigitOrderTable();

// Gathers bits in one instruction: CRs are squeezed out of a block, and the
// results' bits at the LFs gathered, then deposited one per byte.
struct DepositBits : VectorMarks {
  static constexpr bool kCompresses = true;
  static std::uint64_t Gather(std::uint64_t bits, std::uint64_t mask) { return _pext_u64(bits, mask); }

  // Results of one digit: the planes' bits at the LFs gathered, then
  // deposited one per byte. With no LF the byte at out is one that the
  // deposit stored and no result.
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    std::uint64_t gathered[Planes];
    for (unsigned b = 0; b < Planes; ++b) gathered[b] = _pext_u64(planes[b], ends);
    std::uint8_t* const end = DepositDigits(gathered, static_cast<unsigned>(__builtin_popcountll(ends)), out);
    RaiseFirstDigit(out, least);
    return end;
  }

  // A block's results: a line or two as in most text (WriteFew), else eight
  // lines a step, the first step fixed, so that as many lines as a block of
  // short lines holds, whether of one digit or two, take no branch.
  static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least, std::uint8_t* out) {
    const auto lines = static_cast<unsigned>(__builtin_popcountll(ends));
    static_assert(kFewLines == 2, "WriteFew forms two results");
    if (lines <= kFewLines) return WriteFew(ends, planes, least, lines, out);
    std::uint64_t gathered[kResultPlanes];
    for (unsigned b = 0; b < kResultPlanes; ++b) gathered[b] = _pext_u64(planes.plane[b], ends);
    out = WriteEight(gathered, 0, lines, least, out);
    if (lines > 8) out = WriteMore(gathered, lines, out);
    return out;
  }

  // Blocks of more than eight lines, seldom in text of numbers.
  [[gnu::noinline]] static std::uint8_t* WriteMore(const std::uint64_t (&gathered)[kResultPlanes], unsigned lines,
                                                   std::uint8_t* out) {
    for (unsigned line = 8; line < lines; line += 8) out = WriteEight(gathered, line, lines, 0, out);
    return out;
  }

  // The results of lines line to line + 7 (those of them up to lines), the
  // first at least least: their values deposited one a byte, each one's
  // tens and last digit formed in a 16-bit lane, and the bytes kept packed
  // by one byte shuffle that kTwoDigitOrder picks for the lines of two
  // digits. Stores 16 bytes from out.
  static std::uint8_t* WriteEight(const std::uint64_t (&gathered)[kResultPlanes], unsigned line, unsigned lines,
                                  unsigned least, std::uint8_t* out) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    std::uint64_t values = 0;
    for (unsigned b = 0; b < kResultPlanes; ++b) values |= _pdep_u64(gathered[b] >> line, kEveryByte << b);
    // Bytes past the last line hold 0, one digit that no line keeps.
    const __m128i value = _mm_max_epu8(_mm_cvtsi64_si128(static_cast<long long>(values)),
                                       _mm_cvtsi32_si128(static_cast<int>(least)));
    const auto twoDigits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(value, _mm_set1_epi8(9))));
    const __m128i wide = _mm_cvtepu8_epi16(value);
    // v / 10 is (v * 6554) >> 16 for v below 100.
    const __m128i tens = _mm_mulhi_epu16(wide, _mm_set1_epi16(6554));
    const __m128i last = _mm_sub_epi16(wide, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    const __m128i text = _mm_add_epi16(_mm_or_si128(_mm_slli_epi16(last, 8), tens), _mm_set1_epi16(0x3030));
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoDigitOrder.order[twoDigits & 0xFFU]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(text, order));
    const unsigned count = lines - line < 8 ? lines - line : 8;
    return out + count + static_cast<unsigned>(__builtin_popcount(twoDigits & ((1U << count) - 1U)));
  }

  // No more than two lines, as in most text: both results formed and stored,
  // the second kept only if its line is there, so that neither how many lines
  // the block holds nor how long their results are is a branch.
  static std::uint8_t* WriteFew(std::uint64_t ends, const ResultPlanes& planes, unsigned least, unsigned lines,
                                std::uint8_t* out) {
    // Byte b holds bit b of the results, the first line's in bit 0.
    std::uint64_t gathered = 0;
    for (unsigned b = 0; b < kResultPlanes; ++b) gathered |= _pext_u64(planes.plane[b], ends) << (8 * b);
    constexpr std::uint64_t kLowBitOfSix = 0x010101010101ULL;
    static_assert(kResultPlanes == 6, "one byte of gathered bits a plane");
    auto first = static_cast<unsigned>(_pext_u64(gathered, kLowBitOfSix));
    const auto second = static_cast<unsigned>(_pext_u64(gathered, kLowBitOfSix << 1));
    first = first >= least ? first : least;
    std::memcpy(out, kSmallNumbers.text[first], 2);
    out += kSmallNumbers.length[first] & -static_cast<unsigned>(lines >= 1);
    std::memcpy(out, kSmallNumbers.text[second], 2);
    out += kSmallNumbers.length[second] & -static_cast<unsigned>(lines >= 2);
    return out;
  }
};

using Avx2 = Classifiers<Avx2Block>;

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesAvx2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  return ScanBlocks<Avx2, ShortRunModes<Avx2, DepositBits>>(data, size, state, out, room);
}

ScanOutcome ScanLinesAvx2Spread(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  return ScanBlocks<Avx2, ShortRunModes<Avx2, SpreadText>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
