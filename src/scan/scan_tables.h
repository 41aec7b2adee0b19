#pragma once

// The tables of the vector kernels' measures and writers, made at compile
// time.

#include <cstdint>

#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

struct ShortRunTable {
  std::uint8_t digit[256];  // the decimal digit of the longest run
};

constexpr ShortRunTable MakeShortRunTable() {
  ShortRunTable table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned current = 0;
    unsigned longest = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      current = ((bits >> bit) & 1U) != 0 ? current + 1 : 0;
      if (current > longest) longest = current;
    }
    table.digit[bits] = static_cast<std::uint8_t>('0' + longest);
  }
  return table;
}

// Longest runs of the lines of up to 8 bytes, which are most of a file of short lines.
constexpr ShortRunTable kShortRuns = MakeShortRunTable();

// The text of each number below 100 in two bytes, the second unused below
// 10, and its length: a writer stores both bytes and moves on by the length.
struct SmallNumberTable {
  char text[100][2];
  std::uint8_t length[100];
};

constexpr SmallNumberTable MakeSmallNumberTable() {
  SmallNumberTable table{};
  for (unsigned value = 0; value < 100; ++value) {
    table.text[value][0] = static_cast<char>(value < 10 ? '0' + value : '0' + value / 10);
    table.text[value][1] = static_cast<char>(value < 10 ? '0' : '0' + value % 10);
    table.length[value] = value < 10 ? 1 : 2;
  }
  return table;
}

constexpr SmallNumberTable kSmallNumbers = MakeSmallNumberTable();

// For packing the bytes at the set bits of a mask together with one byte
// shuffle, eight positions at a time: the writers' stand-in for a bit gather.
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

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
