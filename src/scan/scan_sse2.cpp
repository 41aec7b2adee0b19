// Baseline x86-64: 16 bytes per compare.
#include <emmintrin.h>

#define DIGITRUN_SCAN_ISA sse2  // the namespace of this file's code (scan/isa_namespace.h)
#include "scan/block_type.h"
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// SSE2's block type: a block in four vectors.
struct Sse2Block {
  using Vector = __m128i;
  using Compare = __m128i;
  __m128i lf = _mm_set1_epi8(0x0A);
  __m128i cr = _mm_set1_epi8(0x0D);
  __m128i sub = _mm_set1_epi8(0x1A);

  static Vector Load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  static Vector Min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static Compare Or(Compare a, Compare b) { return _mm_or_si128(a, b); }
  static Compare Equal(Vector v, Vector byte) { return _mm_cmpeq_epi8(v, byte); }
  // '0'..'9' moved to the bottom of the signed range, so one compare tests both bounds.
  static Compare Digits(Vector v) {
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0x80 + 10)),
                          _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))));
  }
  // '0'..'9' moved to 0..9, then the sum with 0x76 reaches the sign bit for
  // all but those. (A compare would do as well, but the compiler makes two
  // instructions of its inverse.)
  static Compare Others(Vector v) {
    return _mm_adds_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_set1_epi8(0x80 - 10));
  }
  static Compare Small(Vector v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1A)), v); }
  // A compare's byte is set where its top bit is.
  static bool Any(Compare c) { return _mm_movemask_epi8(c) != 0; }
  static std::uint64_t Mask(const Compare (&c)[4]) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 4; ++i) {
      mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(c[i])) & 0xFFFFU) << (16 * i);
    }
    return mask;
  }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesSse2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  using Isa = Classifiers<Sse2Block>;
  return ScanBlocks<Isa, ShortRunModes<Isa, SoftwareBits>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
