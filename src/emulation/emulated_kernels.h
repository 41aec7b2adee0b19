#pragma once

// The x86-64 vector kernels built from their own files over portable
// intrinsics (intrinsics.h), so that every processor can run them: for the
// tests and benchmarks, which AvailableKernels lists them for where the build
// has DIGITRUN_EMULATE_KERNELS on. A run never uses them.

#include "scan/line_scan.h"

namespace digitrun::scan {

ScanOutcome ScanLinesAvx2Emulated(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                  std::uint8_t* out, std::size_t room);
ScanOutcome ScanLinesAvx2SpreadEmulated(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                        std::uint8_t* out, std::size_t room);
ScanOutcome ScanLinesAvx512Emulated(const std::uint8_t* data, std::size_t size, LineScanState& state,
                                    std::uint8_t* out, std::size_t room);

}  // namespace digitrun::scan
