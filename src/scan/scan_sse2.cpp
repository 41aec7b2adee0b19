// Baseline x86-64: 16 bytes per compare.
#include <emmintrin.h>

#define DIGITRUN_SCAN_ISA sse2  // the namespace of this file's code (scan/isa_namespace.h)
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

inline std::uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(a)) & 0xFFFFU) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(b)) & 0xFFFFU) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(c)) & 0xFFFFU) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(d)) & 0xFFFFU) << 48;
}

[[gnu::always_inline]] inline BlockMasks ClassifySse2(const std::uint8_t* bytes) {
  const __m128i* const at = reinterpret_cast<const __m128i*>(bytes);
  const __m128i v0 = _mm_loadu_si128(at);
  const __m128i v1 = _mm_loadu_si128(at + 1);
  const __m128i v2 = _mm_loadu_si128(at + 2);
  const __m128i v3 = _mm_loadu_si128(at + 3);
  // '0'..'9' moved to the bottom of the signed range, so one compare tests both bounds.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m128i bound = _mm_set1_epi8(static_cast<char>(0x80 + 10));
  const auto digit = [&](__m128i v) { return _mm_cmpgt_epi8(bound, _mm_add_epi8(v, shift)); };
  BlockMasks masks{Bits(digit(v0), digit(v1), digit(v2), digit(v3)), 0, 0, 0};
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i sub = _mm_set1_epi8(0x1A);
  masks.ends = Bits(_mm_cmpeq_epi8(v0, lf), _mm_cmpeq_epi8(v1, lf), _mm_cmpeq_epi8(v2, lf), _mm_cmpeq_epi8(v3, lf));
  const auto rare = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sub)); };
  if (Bits(rare(v0), rare(v1), rare(v2), rare(v3)) != 0) {
    masks.crs = Bits(_mm_cmpeq_epi8(v0, cr), _mm_cmpeq_epi8(v1, cr), _mm_cmpeq_epi8(v2, cr), _mm_cmpeq_epi8(v3, cr));
    masks.stops = Bits(_mm_cmpeq_epi8(v0, sub), _mm_cmpeq_epi8(v1, sub), _mm_cmpeq_epi8(v2, sub), _mm_cmpeq_epi8(v3, sub));
  }
  return masks;
}

// The digits of the 64 bytes v[0] to v[3].
inline std::uint64_t DigitBits(const __m128i (&v)[4]) {
  // '0'..'9' moved to the bottom of the signed range, so one compare tests both bounds.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m128i bound = _mm_set1_epi8(static_cast<char>(0x80 + 10));
  const auto digit = [&](__m128i x) { return _mm_cmpgt_epi8(bound, _mm_add_epi8(x, shift)); };
  return Bits(digit(v[0]), digit(v[1]), digit(v[2]), digit(v[3]));
}

// The other bytes of those 64, those that are not digits: '0'..'9' moved to
// 0..9, then the sum with 0x76 reaches the sign bit for all but those. (A
// compare would do as well, but the compiler makes two instructions of its
// inverse.)
inline std::uint64_t OtherBits(const __m128i (&v)[4]) {
  const auto other = [](__m128i x) {
    return _mm_adds_epu8(_mm_sub_epi8(x, _mm_set1_epi8('0')), _mm_set1_epi8(0x80 - 10));
  };
  return Bits(other(v[0]), other(v[1]), other(v[2]), other(v[3]));
}

inline void Load(const std::uint8_t* bytes, __m128i (&v)[4]) {
  const __m128i* const at = reinterpret_cast<const __m128i*>(bytes);
  for (std::size_t i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(at + i);
}

// Whether any of the 64 bytes v[0] to v[3] is an LF, a CR or a byte 26.
inline bool AnySpecialByte(const __m128i (&v)[4]) {
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i sub = _mm_set1_epi8(0x1A);
  const auto special = [&](__m128i x) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)), _mm_cmpeq_epi8(x, sub));
  };
  const __m128i any = _mm_or_si128(_mm_or_si128(special(v[0]), special(v[1])), _mm_or_si128(special(v[2]), special(v[3])));
  return _mm_movemask_epi8(any) != 0;
}

// The digits of 64 bytes, if none is an LF, a CR or a byte 26.
bool PlainDigitsSse2(const std::uint8_t* bytes, std::uint64_t& digits) {
  __m128i v[4];
  Load(bytes, v);
  if (AnySpecialByte(v)) return false;
  digits = DigitBits(v);
  return true;
}

// The bytes of 128 that are not digits, if none is an LF, a CR or a byte 26.
bool PlainPairSse2(const std::uint8_t* bytes, std::uint64_t& low, std::uint64_t& high) {
  __m128i first[4];
  __m128i second[4];
  Load(bytes, first);
  Load(bytes + 64, second);
  // The special bytes are all at most 0x1A: 128 bytes without such small
  // bytes, as text mostly is, pass one test.
  __m128i least = _mm_min_epu8(first[0], second[0]);
  for (std::size_t i = 1; i < 4; ++i) least = _mm_min_epu8(least, _mm_min_epu8(first[i], second[i]));
  const __m128i sub = _mm_set1_epi8(0x1A);
  const bool small = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, sub), least)) != 0;
  if (small && (AnySpecialByte(first) || AnySpecialByte(second))) return false;
  low = OtherBits(first);
  high = OtherBits(second);
  return true;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesSse2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  using Isa = Classifiers<ClassifySse2, PlainPairSse2, PlainDigitsSse2>;
  return ScanBlocks<Isa, ShortRunModes<Isa, SoftwareBits>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
