#pragma once

// The AVX2, AVX-512 and BMI2 intrinsics in portable code, for building the
// vector kernels' own sources for any x86-64 processor: SIMDe's, under the
// intrinsics' own names, and the few that SIMDe 0.7.4 lacks or gets wrong,
// written here from their documented operation.
//
// The compiler's header comes first and declares every intrinsic and vector
// type; SIMDe then takes the types as they are, and its macros, defined
// after, stand in for the compiler's functions in the kernel's file, whose
// own include of the header is then a no-op. Built with SSE2 alone, so the
// kernels run on every x86-64 processor, slowly.

#include <immintrin.h>

#include <cstdint>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <simde/x86/gfni.h>

namespace digitrun::emulation {

// The mask types are plain integers in SIMDe, as in the compiler's headers.
inline std::uint64_t MaskToInteger(simde__mmask64 mask) { return mask; }
inline simde__mmask64 IntegerToMask(std::uint64_t bits) { return bits; }

// Bit i set where unsigned 64-bit lane i of a is below that of b.
inline simde__mmask8 LanesBelow(simde__m512i a, simde__m512i b) {
  std::uint64_t left[8];
  std::uint64_t right[8];
  simde_mm512_storeu_si512(left, a);
  simde_mm512_storeu_si512(right, b);
  unsigned mask = 0;
  for (unsigned lane = 0; lane < 8; ++lane) mask |= (left[lane] < right[lane] ? 1U : 0U) << lane;
  return static_cast<simde__mmask8>(mask);
}

// The bytes of a whose bit is set in mask, in order from byte 0, and zeros
// after them.
inline simde__m512i CompressBytes(simde__mmask64 mask, simde__m512i a) {
  std::uint8_t bytes[64];
  std::uint8_t packed[64] = {};
  simde_mm512_storeu_si512(bytes, a);
  unsigned count = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if ((mask >> i & 1U) != 0) packed[count++] = bytes[i];
  }
  return simde_mm512_loadu_si512(packed);
}

// The bytes at p whose bit is set in mask, zero elsewhere; the others are
// never read, so they may lie past the end of an allocation.
inline simde__m512i LoadMaskedBytes(simde__mmask64 mask, const void* p) {
  const auto* const from = static_cast<const std::uint8_t*>(p);
  std::uint8_t bytes[64] = {};
  for (unsigned i = 0; i < 64; ++i) {
    if ((mask >> i & 1U) != 0) bytes[i] = from[i];
  }
  return simde_mm512_loadu_si512(bytes);
}

// The bits of source at the set bits of mask, packed from bit 0 (PEXT).
inline std::uint64_t ExtractBits(std::uint64_t source, std::uint64_t mask) {
  std::uint64_t result = 0;
  for (std::uint64_t to = 1; mask != 0; mask &= mask - 1, to <<= 1) {
    if ((source & mask & (0 - mask)) != 0) result |= to;
  }
  return result;
}

// The low bits of source, one by one, placed at the set bits of mask (PDEP).
inline std::uint64_t DepositBits(std::uint64_t source, std::uint64_t mask) {
  std::uint64_t result = 0;
  for (std::uint64_t from = 1; mask != 0; mask &= mask - 1, from <<= 1) {
    if ((source & from) != 0) result |= mask & (0 - mask);
  }
  return result;
}

// Whether a AND b has no bit set (VPTEST's ZF). SIMDe 0.7.4 builds it, for
// processors with vectors of 16 bytes, from its 16-byte form, which answers
// true as soon as one 8-byte half is zero.
inline int NoCommonBit(simde__m256i a, simde__m256i b) {
  std::uint64_t left[4];
  std::uint64_t right[4];
  simde_mm256_storeu_si256(left, a);
  simde_mm256_storeu_si256(right, b);
  std::uint64_t common = 0;
  for (unsigned i = 0; i < 4; ++i) common |= left[i] & right[i];
  return common == 0 ? 1 : 0;
}

}  // namespace digitrun::emulation

// The intrinsics' own names, which the kernels' files call.
// NOLINTBEGIN(bugprone-reserved-identifier)
#define _cvtmask64_u64(mask) ::digitrun::emulation::MaskToInteger(mask)
#define _cvtu64_mask64(bits) ::digitrun::emulation::IntegerToMask(bits)
#define _mm512_cmplt_epu64_mask(a, b) ::digitrun::emulation::LanesBelow(a, b)
#define _mm512_maskz_compress_epi8(mask, a) ::digitrun::emulation::CompressBytes(mask, a)
#define _mm512_maskz_loadu_epi8(mask, p) ::digitrun::emulation::LoadMaskedBytes(mask, p)
#define _pext_u64(source, mask) ::digitrun::emulation::ExtractBits(source, mask)
#define _pdep_u64(source, mask) ::digitrun::emulation::DepositBits(source, mask)
#undef _mm256_testz_si256
#define _mm256_testz_si256(a, b) ::digitrun::emulation::NoCommonBit(a, b)
// NOLINTEND(bugprone-reserved-identifier)

// The kernels' files test this for what only native code can do, such as
// pinning a value to a vector register.
#define DIGITRUN_SCAN_EMULATED 1
