#pragma once

// The general path of the vector kernels: one block of up to 64 bytes
// measured from its masks, whatever its lines and runs. As every shared
// kernel header, compiled into the including file's own namespace, with
// internal linkage (scan/isa_namespace.h).

#include <cstddef>
#include <cstdint>

#include "scan/isa_namespace.h"
#include "scan/joining_crs.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"
#include "scan/open_line.h"
#include "scan/result_text.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The longest run of set bits of each byte: the result of a line of at most
// 8 bytes, which most lines that the general path sees inside a block are.
struct ByteRuns {
  std::uint8_t longest[256];
};

constexpr ByteRuns MakeByteRuns() {
  ByteRuns table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned current = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      current = ((bits >> bit) & 1U) != 0 ? current + 1 : 0;
      if (current > table.longest[bits]) table.longest[bits] = static_cast<std::uint8_t>(current);
    }
  }
  return table;
}

constexpr ByteRuns kByteRuns = MakeByteRuns();

// Measures one block of count bytes (1 to 64, no byte 26) from its masks, all
// limited to count bits: digits, LFs and CRs. Needs kScanRoom bytes at out.
// Always inlined: a call would keep the line's state in memory.
[[gnu::always_inline]] inline std::uint8_t* MeasureBlock(const std::uint8_t* bytes, std::uint64_t digits,
                                                        std::uint64_t ends, std::uint64_t crs, unsigned count,
                                                        LineScanState& state, std::uint8_t* out) {
  if (!CrsEndRuns(digits, crs, count)) return ScanBytes(bytes, count, state, out);
  if (ends == 0) {
    state.lineOpen = true;
    if (count == 64) {
      AddBlock(state, digits);
    } else {
      AddPiece(state, digits, count);
    }
    return out;
  }
  unsigned end = LowestSetBit(ends);
  // The first line's bytes in the block; most lines begin in it, and then
  // they are the whole line.
  const std::uint64_t firstLine = digits & LowBits(end);
  RunLength result = LongestOnes(firstLine);
  if ((state.currentRun | state.longestRun) != 0) {
    result = Larger(result, Larger(state.longestRun, state.currentRun + TrailingZerosOrWidth(~firstLine)));
  }
  out = PutResult(out, result);
  unsigned start = end + 1;
  ends &= ends - 1;
  // Every further line lies wholly inside the block, shorter than 64 bytes.
  while (ends != 0) {
    end = LowestSetBit(ends);
    const unsigned length = end - start;
    // start < 64, as an LF lies after it; the mask says so to the analyser
    // and costs nothing, the processor masking shift counts alike.
    const std::uint64_t piece = (digits >> (start & 63U)) & ((std::uint64_t{1} << length) - 1);
    if (length <= 8) {
      *out++ = static_cast<std::uint8_t>('0' + kByteRuns.longest[piece]);  // at most 8: one digit
    } else {
      out = PutSmallResult(out, LongestOnes(piece));
    }
    start = end + 1;
    ends &= ends - 1;
  }
  state.currentRun = 0;
  state.longestRun = 0;
  state.lineOpen = start < count;
  if (start < count) AddPiece(state, digits >> start, count - start);
  return out;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
