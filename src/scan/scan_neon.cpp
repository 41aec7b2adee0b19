// Advanced SIMD (NEON), 16 bytes per compare: part of every AArch64
// processor, so it needs no check before it runs. NEON has no byte mask
// instruction: a compare's bytes become bits by weighting each byte with its
// bit and adding neighbours pairwise, and "is any byte set" is asked of the
// compare shifted right and narrowed to four bits a byte. The block loop and
// both measures of whole blocks are the x86-64 kernels' own; only the
// classifier and the writers of results are NEON's.
#include <arm_neon.h>

#define DIGITRUN_SCAN_ISA neon  // the namespace of this file's code (scan/isa_namespace.h)
#include "scan/kernels.h"
#include "scan/vector_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

struct Bytes64 {
  uint8x16_t v[4];
};

inline Bytes64 Load(const std::uint8_t* bytes) {
  return {{vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)}};
}

// Each byte of a compare (0 or 0xFF) kept as its bit within its 8-byte half.
inline uint8x16_t Weighted(uint8x16_t compare) {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  return vandq_u8(compare, weights);
}

// The 64 compares c[0] to c[3] folded to 16 bytes, of which the pairwise sum
// with another such fold gives two bit masks at once.
inline uint8x16_t Folded(const uint8x16_t (&c)[4]) {
  return vpaddq_u8(vpaddq_u8(Weighted(c[0]), Weighted(c[1])), vpaddq_u8(Weighted(c[2]), Weighted(c[3])));
}

// The bit masks of two sets of 64 compares, the first in low.
inline void Bits(const uint8x16_t (&first)[4], const uint8x16_t (&second)[4], std::uint64_t& low,
                 std::uint64_t& high) {
  const uint64x2_t both = vreinterpretq_u64_u8(vpaddq_u8(Folded(first), Folded(second)));
  low = vgetq_lane_u64(both, 0);
  high = vgetq_lane_u64(both, 1);
}

inline std::uint64_t Bits(const uint8x16_t (&compares)[4]) {
  const uint8x16_t folded = Folded(compares);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(folded, folded)), 0);
}

// Whether any byte of a compare is set: its 16-bit lanes shifted right by 4
// and narrowed keep four bits of each byte, 64 bits in all.
inline bool Any(uint8x16_t compare) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(compare), 4)), 0) != 0;
}

inline uint8x16_t Digit(uint8x16_t v) { return vcltq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10)); }
inline uint8x16_t Other(uint8x16_t v) { return vcgeq_u8(vsubq_u8(v, vdupq_n_u8('0')), vdupq_n_u8(10)); }

inline void Compare(const Bytes64& bytes, std::uint8_t value, uint8x16_t (&into)[4]) {
  const uint8x16_t wanted = vdupq_n_u8(value);
  for (std::size_t i = 0; i < 4; ++i) into[i] = vceqq_u8(bytes.v[i], wanted);
}

[[gnu::always_inline]] inline BlockMasks ClassifyNeon(const std::uint8_t* at) {
  const Bytes64 bytes = Load(at);
  uint8x16_t digits[4];
  for (std::size_t i = 0; i < 4; ++i) digits[i] = Digit(bytes.v[i]);
  uint8x16_t ends[4];
  Compare(bytes, kLf, ends);
  BlockMasks masks{0, 0, 0, 0};
  Bits(digits, ends, masks.digits, masks.ends);
  uint8x16_t crs[4];
  Compare(bytes, kCr, crs);
  uint8x16_t stops[4];
  Compare(bytes, 0x1A, stops);
  const uint8x16_t rare = vorrq_u8(vorrq_u8(vorrq_u8(crs[0], crs[1]), vorrq_u8(crs[2], crs[3])),
                                   vorrq_u8(vorrq_u8(stops[0], stops[1]), vorrq_u8(stops[2], stops[3])));
  // Text with CR LF line ends comes here at every block, a byte 26 hardly ever.
  if (Any(rare)) Bits(crs, stops, masks.crs, masks.stops);
  return masks;
}

// Whether any of the 64 bytes is at most 0x1A, as all the special bytes are:
// text mostly holds no such small byte, and then passes this one test.
inline bool HasSmallByte(const Bytes64& bytes) {
  const uint8x16_t least = vminq_u8(vminq_u8(bytes.v[0], bytes.v[1]), vminq_u8(bytes.v[2], bytes.v[3]));
  return Any(vcleq_u8(least, vdupq_n_u8(0x1A)));
}

inline bool AnySpecialByte(const Bytes64& bytes) {
  uint8x16_t any = vdupq_n_u8(0);
  for (const uint8x16_t v : bytes.v) {
    any = vorrq_u8(any, vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(kLf)), vceqq_u8(v, vdupq_n_u8(kCr))),
                                 vceqq_u8(v, vdupq_n_u8(0x1A))));
  }
  return Any(any);
}

// The digits of 64 bytes, if none is an LF, a CR or a byte 26.
bool PlainDigitsNeon(const std::uint8_t* at, std::uint64_t& digits) {
  const Bytes64 bytes = Load(at);
  if (HasSmallByte(bytes) && AnySpecialByte(bytes)) return false;
  uint8x16_t compares[4];
  for (std::size_t i = 0; i < 4; ++i) compares[i] = Digit(bytes.v[i]);
  digits = Bits(compares);
  return true;
}

// The bytes of 128 that are not digits, if none is an LF, a CR or a byte 26.
bool PlainPairNeon(const std::uint8_t* at, std::uint64_t& low, std::uint64_t& high) {
  const Bytes64 first = Load(at);
  const Bytes64 second = Load(at + 64);
  if ((HasSmallByte(first) || HasSmallByte(second)) && (AnySpecialByte(first) || AnySpecialByte(second))) {
    return false;
  }
  uint8x16_t firstOthers[4];
  uint8x16_t secondOthers[4];
  for (std::size_t i = 0; i < 4; ++i) {
    firstOthers[i] = Other(first.v[i]);
    secondOthers[i] = Other(second.v[i]);
  }
  Bits(firstOthers, secondOthers, low, high);
  return true;
}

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

// The nested measure's part for NEON: no bit gather, so a CR between digits
// sends the block to the general path. Every block whose results are all one
// digit, as most are, goes to the spread writer.
struct TableBits {
  static constexpr bool kCompresses = false;
  template <unsigned Planes>
  static std::uint8_t* WriteLines(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                  std::uint8_t* out) {
    return SpreadDigits<Planes>(ends, planes, least, out);
  }
  static std::uint8_t* Write(std::uint64_t ends, const ResultPlanes& planes, unsigned least, std::uint8_t* out) {
    if (AnyTwoDigitResult(planes, least)) return WriteEachNestedResult(ends, planes, least, out);
    // Most blocks of long lines have no LF: then no count of lines, which
    // NEON takes in a few steps.
    if (ends == 0) return out;
    return SpreadDigits<4>(ends, planes.plane, least, out);
  }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA

namespace digitrun::scan {

ScanOutcome ScanLinesNeon(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  using namespace DIGITRUN_SCAN_ISA;
  using Isa = ClassifierFunctions<ClassifyNeon, PlainPairNeon, PlainDigitsNeon>;
  return ScanBlocks<Isa, MixedRunLoop<Isa, TableBits>>(data, size, state, out, room);
}

}  // namespace digitrun::scan
