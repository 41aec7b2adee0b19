#pragma once

#include <cstddef>
#include <cstdint>

#include "longest_digit_run.h"

namespace digitrun::scan {

// The line in progress while the bytes stream by. A CR never matters to the
// measure: one before an LF belongs to the line end, a lone one is dropped, so
// the digits on either side of it join.
struct LineScanState {
  RunLength currentRun = 0;  // digits since the last other byte of the line
  RunLength longestRun = 0;  // the longest run that such a byte has ended
  bool lineOpen = false;     // bytes of a line without its LF have been taken

  friend bool operator==(const LineScanState&, const LineScanState&) = default;
};

struct ScanOutcome {
  std::size_t consumed;  // bytes taken; the byte 26 that ends the data never is
  std::size_t written;   // result bytes placed at out
  bool endOfData;        // a byte 26 was found at data[consumed]
};

// The least output room with which a scan takes another 64 bytes: the line
// that reaches into them may be long, every later one is shorter than 64.
inline constexpr std::size_t kScanRoom = 256;

// Measures every line that ends in data[0, size), writing each result as bare
// decimal digits at out, and carries the line still open in state. Stops at
// the first byte 26, at the end of the data, or when fewer than kScanRoom
// bytes of room are left; so with room >= kScanRoom it always makes progress.
using ScanKernel = ScanOutcome (*)(const std::uint8_t* data, std::size_t size,
                                   LineScanState& state, std::uint8_t* out, std::size_t room);

// The fastest kernel that this processor runs, chosen once at the first call.
ScanOutcome ScanLines(const std::uint8_t* data, std::size_t size, LineScanState& state,
                      std::uint8_t* out, std::size_t room);

// Byte at a time: the version for every processor, and the others' reference.
ScanOutcome ScanLinesScalar(const std::uint8_t* data, std::size_t size, LineScanState& state,
                            std::uint8_t* out, std::size_t room);

struct NamedKernel {
  const char* name;
  ScanKernel kernel;
};

// The most kernels that a processor can run; a build with the emulated
// kernels (src/emulation) lists three more.
#ifdef DIGITRUN_EMULATED_KERNELS
inline constexpr std::size_t kMostKernels = 8;
#else
inline constexpr std::size_t kMostKernels = 5;
#endif

// Every kernel that this processor can run, the scalar one first, then in a
// build with them the emulated kernels, whose names end in "-emulated".
std::size_t AvailableKernels(NamedKernel (&into)[kMostKernels]);

// The kernel that ScanLines uses, as AvailableKernels names it.
NamedKernel ChosenKernel();

}  // namespace digitrun::scan
