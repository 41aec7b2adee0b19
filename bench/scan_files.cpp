// One kernel over whole files in memory, nothing else: what
// bench/count_instructions.sh counts, natively or under an emulator.
//   digitrun_bench_scan_files KERNEL FILE...
// Each file is read whole and scanned once, as the reader hands bytes to a
// kernel, inside ScanWhole: a counter counts what runs inside it. Exits 2 if
// this build lists no such kernel.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "read_whole.h"
#include "scan/line_scan.h"

namespace {

[[gnu::noinline]] void ScanWhole(digitrun::scan::ScanKernel kernel, const std::string& bytes,
                                 std::vector<std::uint8_t>& out) {
  digitrun::scan::LineScanState line;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t left = bytes.size(); left > 0;) {
    const digitrun::scan::ScanOutcome outcome = kernel(data, left, line, out.data(), out.size());
    data += outcome.consumed;
    left -= outcome.consumed;
    if (outcome.endOfData) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using digitrun::scan::NamedKernel;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s KERNEL FILE...\n", argv[0]);
    return 2;
  }
  NamedKernel kernels[digitrun::scan::kMostKernels];
  const std::size_t count = digitrun::scan::AvailableKernels(kernels);
  for (std::size_t k = 0; k < count; ++k) {
    if (std::string_view(argv[1]) != kernels[k].name) continue;
    std::vector<std::uint8_t> out(std::size_t{1} << 20);
    for (int file = 2; file < argc; ++file) ScanWhole(kernels[k].kernel, digitrun::bench::ReadWhole(argv[file]), out);
    return 0;
  }
  std::fprintf(stderr, "no kernel %s here\n", argv[1]);
  return 2;
}
