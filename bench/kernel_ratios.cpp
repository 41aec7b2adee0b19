// Every kernel this processor runs, against the scalar one, on the same
// in-memory buffers: input files read whole, scanned as the reader hands
// bytes to a kernel. Needs no benchmark library, so that it builds for any
// target and runs under an emulator too; there its ratios say how many
// emulated instructions a kernel saves, not how fast any processor is.
//   digitrun_kernel_ratios LABEL ROUNDS FILE...
//   digitrun_kernel_ratios --only KERNEL ROUNDS FILE...
// Prints a Markdown table: per file and kernel the least CPU time (user +
// system) and wall time of ROUNDS scans after one unmeasured scan, and the
// scalar kernel's CPU time over the kernel's. Exits 1 if a kernel's output
// differs from the scalar one's. With --only, just that kernel runs, ROUNDS
// scans with nothing printed: for counting its instructions.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "read_whole.h"
#include "scan/line_scan.h"

namespace {

using digitrun::bench::ReadWhole;
using digitrun::scan::LineScanState;
using digitrun::scan::NamedKernel;
using digitrun::scan::ScanKernel;
using digitrun::scan::ScanOutcome;

struct Times {
  double cpu;   // seconds, user + system
  double wall;  // seconds
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One scan of the whole buffer; the results kept whole in keep, if given,
// for comparison.
Times Scan(ScanKernel kernel, const std::string& bytes, std::string* keep) {
  std::vector<std::uint8_t> out(std::size_t{1} << 20);
  LineScanState line;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  const double cpuStart = CpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  while (left > 0) {
    const ScanOutcome outcome = kernel(data, left, line, out.data(), out.size());
    if (keep != nullptr) keep->append(reinterpret_cast<const char*>(out.data()), outcome.written);
    data += outcome.consumed;
    left -= outcome.consumed;
    if (outcome.endOfData) break;
  }
  return {CpuSeconds() - cpuStart, std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count()};
}

// A count of rounds given on the command line: digits only.
int ParseRounds(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 1000000) {
    std::fprintf(stderr, "not a count of rounds: %s\n", text);
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LABEL ROUNDS FILE...\n", argv[0]);
    return 2;
  }
  NamedKernel kernels[digitrun::scan::kMostKernels];
  const std::size_t count = digitrun::scan::AvailableKernels(kernels);
  if (std::string_view(argv[1]) == "--only") {
    const std::string_view wanted = argv[2];
    for (std::size_t k = 0; k < count; ++k) {
      if (wanted != kernels[k].name) continue;
      const int rounds = ParseRounds(argv[3]);
      for (int file = 4; file < argc; ++file) {
        const std::string bytes = ReadWhole(argv[file]);
        for (int round = 0; round < rounds; ++round) Scan(kernels[k].kernel, bytes, nullptr);
      }
      return 0;
    }
    std::fprintf(stderr, "no kernel %s here\n", argv[2]);
    return 2;
  }
  const int rounds = ParseRounds(argv[2]);
  std::printf("| input (%s) | MiB | kernel | CPU ms | wall ms | scalar CPU / kernel CPU |\n", argv[1]);
  std::printf("|---|---|---|---|---|---|\n");
  int status = 0;
  for (int file = 3; file < argc; ++file) {
    const std::string bytes = ReadWhole(argv[file]);
    std::string expected;
    double scalarCpu = 0;
    for (std::size_t k = 0; k < count; ++k) {
      std::string results;
      Scan(kernels[k].kernel, bytes, &results);
      if (k == 0) expected = results;
      if (results != expected) {
        std::fprintf(stderr, "%s: kernel %s differs from the scalar one\n", argv[file], kernels[k].name);
        status = 1;
      }
      Times best{1e300, 1e300};
      for (int round = 0; round < rounds; ++round) {
        const Times times = Scan(kernels[k].kernel, bytes, nullptr);
        if (times.cpu < best.cpu) best.cpu = times.cpu;
        if (times.wall < best.wall) best.wall = times.wall;
      }
      if (k == 0) scalarCpu = best.cpu;
      std::printf("| %s | %.1f | %s | %.1f | %.1f | %.2f |\n", std::filesystem::path(argv[file]).filename().c_str(),
                  static_cast<double>(bytes.size()) / (1024.0 * 1024.0), kernels[k].name, best.cpu * 1e3,
                  best.wall * 1e3, best.cpu > 0 ? scalarCpu / best.cpu : 0.0);
    }
  }
  return status;
}
