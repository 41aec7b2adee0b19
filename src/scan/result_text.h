#pragma once

// Results written as text at out, and the room for them that a loop of
// whole blocks counts on.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format_decimal.h"
#include "scan/isa_namespace.h"
#include "scan/line_scan.h"
#include "scan/scan_tables.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The largest result that kSmallNumbers spells, and that the writers of a
// block's results take.
inline constexpr RunLength kMostSmallResult = 99;

// A result below 100: two bytes stored, one or two kept.
inline std::uint8_t* PutSmallResult(std::uint8_t* out, unsigned value) {
  std::memcpy(out, kSmallNumbers.text[value], 2);
  if (value < 10) return out + 1;
  return out + 2;
}

inline std::uint8_t* PutResult(std::uint8_t* out, RunLength value) {
  if (value < 10) {
    *out = static_cast<std::uint8_t>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    out[0] = static_cast<std::uint8_t>('0' + value / 10);
    out[1] = static_cast<std::uint8_t>('0' + value % 10);
    return out + 2;
  }
  return out + FormatDecimal(value, out);
}

// Raises the first result of a block, the digit at first, to least (0 to
// 9), the run that its line had in earlier blocks: one digit each, so the
// larger digit is the larger result.
inline void RaiseFirstDigit(std::uint8_t* first, RunLength least) {
  const auto carried = static_cast<std::uint8_t>('0' + least);
  *first = carried > *first ? carried : *first;
}

// How many whole blocks from position on a loop may take before it checks
// its room again: as many as are left, and as surely leave kScanRoom at each,
// a block writing at most perBlock bytes. Counted, rather than checked at
// every block.
inline std::size_t BlocksWithRoom(std::size_t position, std::size_t size, const std::uint8_t* at,
                                  const std::uint8_t* limit, std::size_t perBlock) {
  const std::size_t room = static_cast<std::size_t>(limit - at);
  const std::size_t roomFor = room < kScanRoom ? 0 : (room - kScanRoom) / perBlock + 1;
  return (size - position) / 64 < roomFor ? (size - position) / 64 : roomFor;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
