#pragma once

// The classifiers of every vector kernel, written once over the primitives
// of an instruction set's block type: Classify, the masks of a block, and
// for the blocks of a long line Plain and PlainPair (block_masks.h). Internal
// linkage, as in block_measure.h.
//
// A block type gives, each primitive one or two instructions:
//   Vector, Compare     a register of bytes, and a compare of one: a vector
//                       of bytes, each set or not, or a bit mask;
//   lf, cr, sub         the vectors of LF, CR and byte 26 (members, so that
//                       a block type may keep them in registers);
//   Load(at)            sizeof(Vector) bytes from at;
//   Equal(v, byte), Digits(v), Others(v)
//                       the bytes of v equal to byte, digits, not digits;
//   Small(v)            the bytes at most 0x1A, as LF, CR and byte 26 are
//                       (set as Any reads them);
//   Min(a, b), Or(a, b) of vectors, of compares;
//   Any(c)              whether any byte of a compare is set;
//   Mask(c)             the 64-bit mask of a block's compares (an array of
//                       them), byte i in bit i;
// and, where it has a better way:
//   MaskPair(a, b, low, high)  two such masks at once;
//   Special(v)                 the bytes that are LF, CR or byte 26.

#include <cstddef>
#include <cstdint>

#include "scan/block_masks.h"
#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The classifiers of block type Isa, as the loops take them.
template <class Isa>
struct Classifiers {
  using Vector = typename Isa::Vector;
  using Compare = typename Isa::Compare;
  static constexpr std::size_t kLanes = 64 / sizeof(Vector);
  // Where two masks cost hardly more than one (NEON), a block with a CR or a
  // byte 26 gets both rather than a test for a byte 26.
  static constexpr bool kMasksInPairs = requires(const Isa& isa, const Compare (&c)[kLanes], std::uint64_t& m) {
    isa.MaskPair(c, c, m, m);
  };
  // A block's 64 bytes, and their compares, in registers.
  struct Bytes {
    Vector v[kLanes];
  };
  struct Compares {
    Compare v[kLanes];
  };

  // The masks of a block, with the constants of isa.
  [[gnu::always_inline]] static BlockMasks ClassifyWith(const Isa& isa, const std::uint8_t* at) {
    const Bytes bytes = Load(isa, at);
    BlockMasks masks{0, 0, 0, 0};
    MaskPair(isa, Each(bytes, [&](Vector v) { return isa.Digits(v); }), Equal(isa, bytes, isa.lf), masks.digits,
             masks.ends);
    if (AnyRare(isa, bytes)) {
      const Compares crs = Equal(isa, bytes, isa.cr);
      const Compares stops = Equal(isa, bytes, isa.sub);
      if constexpr (kMasksInPairs) {
        MaskPair(isa, crs, stops, masks.crs, masks.stops);
      } else {
        masks.crs = isa.Mask(crs.v);
        // Text with CR LF line ends comes here at every block, a byte 26 hardly ever.
        if (isa.Any(Either(isa, stops))) masks.stops = isa.Mask(stops.v);
      }
    }
    return masks;
  }

  [[gnu::always_inline]] static BlockMasks Classify(const std::uint8_t* at) { return ClassifyWith(Isa{}, at); }

  // The digits of 64 bytes, if none is an LF, a CR or a byte 26.
  static bool Plain(const std::uint8_t* at, std::uint64_t& digits) {
    const Isa isa{};
    const Bytes bytes = Load(isa, at);
    if (AnySmall(isa, bytes) && isa.Any(Special(isa, bytes))) return false;
    digits = isa.Mask(Each(bytes, [&](Vector v) { return isa.Digits(v); }).v);
    return true;
  }

  // The bytes of 128 that are not digits, if none is an LF, a CR or a byte 26.
  static bool PlainPair(const std::uint8_t* at, std::uint64_t& low, std::uint64_t& high) {
    const Isa isa{};
    const Bytes first = Load(isa, at);
    const Bytes second = Load(isa, at + 64);
    Bytes least;
    for (std::size_t i = 0; i < kLanes; ++i) least.v[i] = isa.Min(first.v[i], second.v[i]);
    if (AnySmall(isa, least) && isa.Any(isa.Or(Special(isa, first), Special(isa, second)))) return false;
    const auto others = [&](Vector v) { return isa.Others(v); };
    MaskPair(isa, Each(first, others), Each(second, others), low, high);
    return true;
  }

 private:
  static Bytes Load(const Isa& isa, const std::uint8_t* at) {
    Bytes bytes;
    for (std::size_t i = 0; i < kLanes; ++i) bytes.v[i] = isa.Load(at + i * sizeof(Vector));
    return bytes;
  }

  template <class Test>
  static Compares Each(const Bytes& bytes, Test test) {
    Compares compares;
    for (std::size_t i = 0; i < kLanes; ++i) compares.v[i] = test(bytes.v[i]);
    return compares;
  }

  static Compares Equal(const Isa& isa, const Bytes& bytes, const Vector& byte) {
    return Each(bytes, [&](Vector v) { return isa.Equal(v, byte); });
  }

  // The compares of a block's vectors in one, set where any of them is.
  static Compare Either(const Isa& isa, const Compares& compares) {
    Compare any = compares.v[0];
    for (std::size_t i = 1; i < kLanes; ++i) any = isa.Or(any, compares.v[i]);
    return any;
  }

  static void MaskPair(const Isa& isa, const Compares& first, const Compares& second, std::uint64_t& low,
                       std::uint64_t& high) {
    if constexpr (kMasksInPairs) {
      isa.MaskPair(first.v, second.v, low, high);
    } else {
      low = isa.Mask(first.v);
      high = isa.Mask(second.v);
    }
  }

  // Whether any byte is at most 0x1A: text mostly holds no such small byte,
  // and then passes this one test.
  static bool AnySmall(const Isa& isa, const Bytes& bytes) {
    Vector least = bytes.v[0];
    for (std::size_t i = 1; i < kLanes; ++i) least = isa.Min(least, bytes.v[i]);
    return isa.Any(isa.Small(least));
  }

  // The bytes that are LF, CR or byte 26, gathered over the block.
  static Compare Special(const Isa& isa, const Bytes& bytes) {
    if constexpr (requires { isa.Special(bytes.v[0]); }) {
      return Either(isa, Each(bytes, [&](Vector v) { return isa.Special(v); }));
    } else {
      return isa.Or(isa.Or(Either(isa, Equal(isa, bytes, isa.lf)), Either(isa, Equal(isa, bytes, isa.cr))),
                    Either(isa, Equal(isa, bytes, isa.sub)));
    }
  }

  static bool AnyRare(const Isa& isa, const Bytes& bytes) {
    return isa.Any(isa.Or(Either(isa, Equal(isa, bytes, isa.cr)), Either(isa, Equal(isa, bytes, isa.sub))));
  }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
