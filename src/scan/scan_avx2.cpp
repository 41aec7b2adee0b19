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

// The writer of the AVX2 kernel without bit deposits: spread, else one line
// at a time.
struct SpreadText : SoftwareBits {
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    return SpreadDigits<Planes>(ends, planes, least, out);
  }
};

// Gathers bits in one instruction: CRs are squeezed out of a block, and the
// results' bits at the LFs gathered, then deposited one per byte.
struct DepositBits {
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

  static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least, std::uint8_t* out) {
    // Text mostly has a line or two a block, and results of two bytes are
    // common: those go without a branch on their results.
    const auto lines = static_cast<unsigned>(__builtin_popcountll(ends));
    static_assert(kFewLines == 2, "WriteFew forms two results");
    if (lines <= kFewLines) return WriteFew(ends, planes, least, lines, out);
    if (AnyTwoDigitResult(planes, least)) return DepositTwoDigits(ends, planes, least, lines, out);
    const std::uint64_t* const p = planes.plane;
    const std::uint64_t gathered[4] = {_pext_u64(p[0], ends), _pext_u64(p[1], ends), _pext_u64(p[2], ends),
                                       _pext_u64(p[3], ends)};
    std::uint8_t* const end = DepositDigits(gathered, lines, out);
    RaiseFirstDigit(out, least);
    return end;
  }

  // Results of 0 to 99, four lines a step: the results' bits gathered into
  // one 16-bit lane a line, each lane's tens and last digit formed in it at
  // once, and the byte of the tens kept only where they are not 0.
  static std::uint8_t* DepositTwoDigits(std::uint64_t ends, const ResultPlanes& planes, unsigned least,
                                        unsigned lines, std::uint8_t* out) {
    constexpr std::uint64_t kEveryLane = 0x0001000100010001ULL;
    std::uint64_t gathered[kResultPlanes];
    for (unsigned b = 0; b < kResultPlanes; ++b) gathered[b] = _pext_u64(planes.plane[b], ends);
    for (unsigned line = 0; line < lines; line += 4) {
      std::uint64_t values = 0;
      for (unsigned b = 0; b < kResultPlanes; ++b) values |= _pdep_u64(gathered[b] >> line, kEveryLane << b);
      if (line == 0) {
        const auto first = static_cast<unsigned>(values & 0xFFFFU);
        values += first >= least ? 0 : least - first;
      }
      // v / 10 is (v * 103) >> 10 for v below 100; no lane's product
      // reaches the next lane.
      const std::uint64_t tens = ((values * 103) >> 10) & (kEveryLane * 0xF);
      const std::uint64_t last = values - tens * 10;
      const std::uint64_t text = ((last + kEveryLane * '0') << 8) | (tens + kEveryLane * '0');
      const std::uint64_t twoDigits = ((tens + kEveryLane * 0x7FFF) >> 15) & kEveryLane;
      // Lanes past the last line hold 0, which is no result.
      const unsigned left = lines - line;
      const std::uint64_t lanes = left >= 4 ? ~std::uint64_t{0} : LowBits(16 * left);
      const std::uint64_t keep = (twoDigits * 0xFF | kEveryLane * 0xFF00) & lanes;
      const std::uint64_t packed = _pext_u64(text, keep);
      std::memcpy(out, &packed, sizeof packed);
      out += __builtin_popcountll(keep) / 8;
    }
    return out;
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
  return ScanBlocks<Avx2, MixedRunLoop<Avx2, DepositBits>>(data, size, state, out, room);
}

ScanOutcome ScanLinesAvx2Spread(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  return ScanBlocks<Avx2, MixedRunLoop<Avx2, SpreadText>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
