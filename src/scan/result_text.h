#pragma once

// The text layer: results written as text at out, from one table of the
// text of small numbers, and the room for them that a loop of whole blocks
// counts on. The kernels' own writers (deposit, spread) build on these.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format_decimal.h"
#include "scan/isa_namespace.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The text of each number below 100 in two bytes, its first digit and its
// last (both the same below 10), and its length: a writer stores both bytes
// and moves on by the length. 128 entries, the last unused, so that a vector
// kernel may load the pairs in whole registers.
struct SmallNumberTable {
  char text[128][2];
  std::uint8_t length[128];
};

constexpr SmallNumberTable MakeSmallNumberTable() {
  SmallNumberTable table{};
  for (unsigned value = 0; value < 100; ++value) {
    table.text[value][0] = static_cast<char>('0' + (value < 10 ? value : value / 10));
    table.text[value][1] = static_cast<char>('0' + value % 10);
    table.length[value] = value < 10 ? 1 : 2;
  }
  return table;
}

// The one table of the text of results, for every writer.
constexpr SmallNumberTable kSmallNumbers = MakeSmallNumberTable();

// The largest result that kSmallNumbers spells, and that the writers of a
// block's results take.
inline constexpr RunLength kMostSmallResult = 99;

// A result below 100: two bytes stored, one or two kept.
inline std::uint8_t* PutSmallResult(std::uint8_t* out, unsigned value) {
  std::memcpy(out, kSmallNumbers.text[value], 2);
  return out + kSmallNumbers.length[value];
}

inline std::uint8_t* PutResult(std::uint8_t* out, RunLength value) {
  if (value <= kMostSmallResult) return PutSmallResult(out, static_cast<unsigned>(value));
  return out + FormatDecimal(value, out);
}

// A kernel's writer of a block's results, Bits, gives for each LF of ends in
// order the result r of the line that ends at bit i, bit b of r in bit i of
// planes[b], the first line's at least least (its runs in earlier blocks):
//   WriteLines<Planes>(ends, planes, least, out)   for the measures of tiny
//       and short runs, results of one digit (Planes up to 3, least up to 9);
//       may store up to 64 bytes from out, even with no LF;
//   Write(ends, resultPlanes, least, out)          for the nested measure
//       (nested_runs.h), results of up to 99.

// The writer of a result per LF, one LF at a time, for any number of planes:
// one digit each where OneDigit, else from kSmallNumbers (below 100).
template <unsigned Planes, bool OneDigit = (Planes <= 3)>
inline std::uint8_t* WriteEachLine(std::uint64_t ends, const std::uint64_t* planes, unsigned least,
                                   std::uint8_t* out) {
  const auto put = [&](unsigned value) {
    if constexpr (OneDigit) {
      *out++ = static_cast<std::uint8_t>('0' + value);
    } else {
      out = PutSmallResult(out, value);
    }
  };
  const auto valueAt = [&](unsigned at) {
    unsigned value = 0;
    for (unsigned b = 0; b < Planes; ++b) value |= static_cast<unsigned>((planes[b] >> at) & 1U) << b;
    return value;
  };
  if (ends == 0) return out;
  // The first line apart, so that least costs the others nothing.
  const unsigned first = valueAt(LowestSetBit(ends));
  put(first >= least ? first : least);
  for (ends &= ends - 1; ends != 0; ends &= ends - 1) put(valueAt(LowestSetBit(ends)));
  return out;
}

// For packing the bytes at the set bits of a mask together with one byte
// shuffle, eight positions at a time: the spread writers' stand-in for a bit
// gather.
struct CompressTable {
  std::uint64_t order[256];  // for each 8-bit mask, its set bits' positions, lowest first
  std::uint8_t count[256];   // and how many there are
};

constexpr CompressTable MakeCompressTable() {
  CompressTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned taken = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((mask >> bit) & 1U) != 0) table.order[mask] |= static_cast<std::uint64_t>(bit) << (8 * taken++);
    }
    table.count[mask] = static_cast<std::uint8_t>(taken);
  }
  return table;
}

constexpr CompressTable kCompress = MakeCompressTable();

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
