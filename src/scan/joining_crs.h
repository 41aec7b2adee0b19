#pragma once

// The CRs that matter to the measure of a block: those between digits, which
// are dropped and join the digits on either side. Any other CR ends a run as
// an ordinary byte would.

#include <cstdint>

#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The CRs of a block of count bytes that stand between digits, other CRs
// aside, which the measures must take out: a dropped CR joins the digits on
// either side. Past either edge of the block the neighbour is assumed to be
// such a byte.
inline std::uint64_t JoiningCrs(std::uint64_t digits, std::uint64_t crs, unsigned count) {
  const std::uint64_t joining = digits | crs;
  const std::uint64_t before = (joining << 1) | 1U;
  const std::uint64_t after = (joining >> 1) | (std::uint64_t{1} << (count - 1));
  return crs & before & after;
}

// Whether the CRs of a block of count bytes give the right runs when taken
// as ordinary non-digits: unless one stands between digits (other CRs aside).
// Past either edge of the block the neighbour is assumed to be such a byte.
inline bool CrsEndRuns(std::uint64_t digits, std::uint64_t crs, unsigned count) {
  return crs == 0 || JoiningCrs(digits, crs, count) == 0;
}

// The CRs of the whole block at block that may join digits, now that the
// byte after it is asked: one in its last byte before a byte that is neither
// digit, CR nor byte 26, as the CR of a CR LF across a block's edge, ends the
// run before it as any other byte would, and is left out. Where the data
// ends with the block, that CR stays. The loops ask only where they would
// refuse a block for its CRs: in text with LF line ends no block has one.
inline std::uint64_t CrsGivenNextByte(std::uint64_t crs, const std::uint8_t* block, const std::uint8_t* end) {
  if (block + 64 == end) return crs;
  const std::uint8_t next = block[64];
  const bool joins = static_cast<std::uint8_t>(next - '0') < 10 || next == 0x0D || next == 0x1A;
  return crs & ~(static_cast<std::uint64_t>(!joins) << 63);
}

// The same for a whole block, first ruling out the common case at less
// cost: a CR that an LF follows ends no run that goes on past it.
inline bool BlockCrsEndRuns(std::uint64_t digits, std::uint64_t ends, std::uint64_t crs) {
  return (crs & ~(ends >> 1)) == 0 || CrsEndRuns(digits, crs, 64);
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
