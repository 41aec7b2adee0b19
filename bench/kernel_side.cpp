// The kernels of the build this file is compiled against, as a KernelSide.
// Compiled once per side: DIGITRUN_SIDE_ENTRY names the entry point
// (digitrun_side_a unless set).

#include "kernel_side.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "line_reader.h"
#include "result_writer.h"
#include "scan/line_scan.h"

#ifndef DIGITRUN_SIDE_ENTRY
#define DIGITRUN_SIDE_ENTRY digitrun_side_a
#endif

namespace {

using digitrun::scan::LineScanState;
using digitrun::scan::NamedKernel;
using digitrun::scan::ScanOutcome;

constexpr std::size_t kSlice = digitrun::LineReader::kDefaultBufferSize;
constexpr std::size_t kOutSize = digitrun::ResultWriter::kDefaultBufferSize;
constexpr std::size_t kAlignment = 4096;

// Filled by the entry point below, which has to run before Scan indexes the table.
NamedKernel kernels[digitrun::scan::kMostKernels];

// This thread's CPU time: the kernel's work alone, whatever else the host does.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The static buffers outlive each call, so later calls reuse them without allocating again, and
// two calls must not overlap.
double Scan(std::size_t kernel, const std::string& text, std::string* keep) {
  static std::vector<std::uint8_t> storage(kSlice + kAlignment);
  static std::vector<std::uint8_t> out(kOutSize);
  const auto misalignment = reinterpret_cast<std::uintptr_t>(storage.data()) % kAlignment;
  // Moves up to the next page boundary; the extra kAlignment bytes in storage keep a full slice in
  // bounds. A misalignment of 16 skips 4080 bytes.
  std::uint8_t* const buffer = storage.data() + (misalignment == 0 ? 0 : kAlignment - misalignment);
  LineScanState line;
  std::size_t used = 0;
  double cpu = 0;
  for (std::size_t slice = 0; slice < text.size(); slice += kSlice) {
    const std::size_t size = std::min(text.size() - slice, kSlice);
    std::memcpy(buffer, text.data() + slice, size);  // as a read does
    // Started after the copy, so the copy is not counted.
    const double start = ThreadCpuSeconds();
    for (std::size_t at = 0; at < size;) {
      // Each kernel call gets at least kScanRoom free bytes. Without keep, the results are simply
      // overwritten.
      if (out.size() - used < digitrun::scan::kScanRoom) {
        if (keep != nullptr) keep->append(reinterpret_cast<const char*>(out.data()), used);
        used = 0;  // as the writer's buffer is emptied into the file
      }
      const ScanOutcome outcome = kernels[kernel].kernel(buffer + at, size - at, line, out.data() + used, out.size() - used);
      // A call that consumes nothing would repeat forever, and one that meets the end of data
      // would leave the rest of text out of the timing.
      if (outcome.consumed == 0 || outcome.endOfData) {
        std::fprintf(stderr, "kernel %s stopped at byte %zu\n", kernels[kernel].name, slice + at);
        std::exit(2);
      }
      at += outcome.consumed;
      used += outcome.written;
    }
    cpu += ThreadCpuSeconds() - start;
  }
  if (keep != nullptr) {
    keep->append(reinterpret_cast<const char*>(out.data()), used);
    // An unfinished last line has its measure only in the carried state, and its last run may
    // still be open: longestRun 3 with currentRun 5 appends 5.
    if (line.lineOpen) keep->append(std::to_string(std::max(line.longestRun, line.currentRun)));
  }
  return cpu;
}

}  // namespace

extern "C" digitrun_bench::KernelSide DIGITRUN_SIDE_ENTRY() {
  digitrun_bench::KernelSide side;
  // Capped so that the names fit their array; kernels beyond kMost are left out.
  side.count = std::min(digitrun::scan::AvailableKernels(kernels), digitrun_bench::KernelSide::kMost);
  // Names keep the table's order, so an index into names is also the kernel index Scan takes.
  for (std::size_t k = 0; k < side.count; ++k) side.names[k] = kernels[k].name;
  side.scan = &Scan;
  return side;
}
