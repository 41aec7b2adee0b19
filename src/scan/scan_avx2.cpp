// AVX2: 32 bytes per compare. The only file built for AVX2; it runs only
// where the processor check has found that instruction set.
#include <immintrin.h>

#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan {
namespace {

inline std::uint64_t Bits(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

BlockMasks ClassifyAvx2(const std::uint8_t* bytes) {
  const __m256i* const at = reinterpret_cast<const __m256i*>(bytes);
  const __m256i low = _mm256_loadu_si256(at);
  const __m256i high = _mm256_loadu_si256(at + 1);
  // '0'..'9' moved to the bottom of the signed range, so one compare tests both bounds.
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m256i bound = _mm256_set1_epi8(static_cast<char>(0x80 + 10));
  BlockMasks masks{Bits(_mm256_cmpgt_epi8(bound, _mm256_add_epi8(low, shift)),
                        _mm256_cmpgt_epi8(bound, _mm256_add_epi8(high, shift))),
                   0, 0, 0};
  const __m256i lf = _mm256_set1_epi8(0x0A);
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i sub = _mm256_set1_epi8(0x1A);
  masks.ends = Bits(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
  const __m256i crLow = _mm256_cmpeq_epi8(low, cr);
  const __m256i crHigh = _mm256_cmpeq_epi8(high, cr);
  const __m256i subLow = _mm256_cmpeq_epi8(low, sub);
  const __m256i subHigh = _mm256_cmpeq_epi8(high, sub);
  if (!_mm256_testz_si256(_mm256_or_si256(crLow, subLow), _mm256_or_si256(crLow, subLow)) ||
      !_mm256_testz_si256(_mm256_or_si256(crHigh, subHigh), _mm256_or_si256(crHigh, subHigh))) {
    masks.crs = Bits(crLow, crHigh);
    masks.stops = Bits(subLow, subHigh);
  }
  return masks;
}

}  // namespace

ScanOutcome ScanLinesAvx2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  return ScanBlocks<ClassifyAvx2>(data, size, state, out, room);
}

}  // namespace digitrun::scan
