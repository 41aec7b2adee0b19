#pragma once

// The vector kernels, each built in its own file; called only through the
// processor check in scan_dispatch.cpp, and by tests and benchmarks.

#include "scan/line_scan.h"

namespace digitrun::scan {

ScanOutcome ScanLinesSse2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room);
// Two forms of AVX2: one gathers and deposits bits, which some processors do
// slowly; the other spreads them with vector shuffles instead.
ScanOutcome ScanLinesAvx2(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room);
ScanOutcome ScanLinesAvx2Spread(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                std::uint8_t* out, std::size_t room);
// AVX-512 with byte permutes, compression and counts, and bit matrix products.
ScanOutcome ScanLinesAvx512(const std::uint8_t* data, std::size_t size, LineScanState& state,
                            std::uint8_t* out, std::size_t room);
// AArch64's Advanced SIMD, which every such processor has.
ScanOutcome ScanLinesNeon(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room);

}  // namespace digitrun::scan
