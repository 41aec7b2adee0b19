// Baseline x86-64: 16 bytes per compare.
#include <emmintrin.h>

#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan {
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

// The digits of 64 bytes, if none is an LF, a CR or a byte 26.
bool PlainDigitsSse2(const std::uint8_t* bytes, std::uint64_t& digits) {
  const __m128i* const at = reinterpret_cast<const __m128i*>(bytes);
  const __m128i v0 = _mm_loadu_si128(at);
  const __m128i v1 = _mm_loadu_si128(at + 1);
  const __m128i v2 = _mm_loadu_si128(at + 2);
  const __m128i v3 = _mm_loadu_si128(at + 3);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i sub = _mm_set1_epi8(0x1A);
  const auto special = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, sub));
  };
  const __m128i any = _mm_or_si128(_mm_or_si128(special(v0), special(v1)), _mm_or_si128(special(v2), special(v3)));
  if (_mm_movemask_epi8(any) != 0) return false;
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m128i bound = _mm_set1_epi8(static_cast<char>(0x80 + 10));
  const auto digit = [&](__m128i v) { return _mm_cmpgt_epi8(bound, _mm_add_epi8(v, shift)); };
  digits = Bits(digit(v0), digit(v1), digit(v2), digit(v3));
  return true;
}

}  // namespace

ScanOutcome ScanLinesSse2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  return ScanBlocks<ClassifySse2, WriteEachShortLine, PlainDigitsSse2>(data, size, state, out, room);
}

}  // namespace digitrun::scan
