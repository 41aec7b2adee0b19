// Two builds of one scan kernel in one process, on the same buffers, in
// alternating rounds: the driver of bench/kernel_side_by_side.sh, which
// builds each kernel from its own commit with the project's namespace
// renamed, so that the two never share a line of code, and links them here
// through the C names digitrun_pair_old and digitrun_pair_new.
//   kernel_side_by_side MIB ROUNDS FILE...
// Takes the first MIB MiB of each file and scans them as the reader hands
// bytes to a kernel, in 256 KiB slices, the open line carried from one to
// the next. Per round, both kernels scan the whole of it, the old one first
// in odd rounds and the new one first in even ones; the figure is the median
// over the rounds of the new kernel's CPU time over the old one's. Exits 1 if
// the two write different results.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scan/line_scan.h"
#include "thread_clock.h"

using digitrun::bench::ThreadCpuSeconds;
using digitrun::scan::LineScanState;
using digitrun::scan::ScanKernel;
using digitrun::scan::ScanOutcome;

// Each side's kernel and the sizes of its types, which must be this file's.
struct PairKernel {
  ScanKernel kernel;
  std::size_t stateSize;
  std::size_t outcomeSize;
};
extern "C" PairKernel digitrun_pair_old();
extern "C" PairKernel digitrun_pair_new();

namespace {

constexpr std::size_t kSlice = std::size_t{256} << 10;
constexpr std::size_t kOut = std::size_t{1} << 20;

// One scan of bytes; returns its CPU seconds, and the results in kept if given.
double Scan(ScanKernel kernel, const std::string& bytes, std::vector<std::uint8_t>& out, std::string* kept) {
  const double start = ThreadCpuSeconds();
  LineScanState line;
  std::size_t used = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSlice) {
    const std::size_t slice = std::min(kSlice, bytes.size() - offset);
    std::size_t done = 0;
    while (done < slice) {
      if (out.size() - used < digitrun::scan::kScanRoom) {
        if (kept != nullptr) kept->append(reinterpret_cast<const char*>(out.data()), used);
        used = 0;
      }
      const ScanOutcome outcome = kernel(data + offset + done, slice - done, line, out.data() + used, out.size() - used);
      done += outcome.consumed;
      used += outcome.written;
      if (outcome.endOfData) {
        done = slice;
        offset = bytes.size();
      }
    }
  }
  if (kept != nullptr) kept->append(reinterpret_cast<const char*>(out.data()), used);
  return ThreadCpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MIB ROUNDS FILE...\n", argv[0]);
    return 2;
  }
  const std::size_t bytesPerFile = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)) << 20;
  const int rounds = std::atoi(argv[2]);
  const PairKernel old = digitrun_pair_old();
  const PairKernel current = digitrun_pair_new();
  for (const PairKernel& side : {old, current}) {
    if (side.stateSize != sizeof(LineScanState) || side.outcomeSize != sizeof(ScanOutcome)) {
      std::fprintf(stderr, "the two commits' scan types differ in size; they cannot be compared this way\n");
      return 2;
    }
  }
  std::vector<std::uint8_t> out(kOut);
  std::printf("| input | MiB | rounds | old CPU ms (median) | new CPU ms (median) | new / old (median of rounds) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  int status = 0;
  for (int file = 3; file < argc; ++file) {
    std::ifstream stream(argv[file], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (bytes.size() > bytesPerFile) bytes.resize(bytesPerFile);
    std::string oldResults;
    std::string newResults;
    Scan(old.kernel, bytes, out, &oldResults);  // also warms the caches
    Scan(current.kernel, bytes, out, &newResults);
    if (oldResults != newResults) {
      std::fprintf(stderr, "%s: the two kernels write different results\n", argv[file]);
      status = 1;
      continue;
    }
    std::vector<double> oldTimes;
    std::vector<double> newTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      double oldTime = 0;
      double newTime = 0;
      if (round % 2 == 0) {
        oldTime = Scan(old.kernel, bytes, out, nullptr);
        newTime = Scan(current.kernel, bytes, out, nullptr);
      } else {
        newTime = Scan(current.kernel, bytes, out, nullptr);
        oldTime = Scan(old.kernel, bytes, out, nullptr);
      }
      oldTimes.push_back(oldTime);
      newTimes.push_back(newTime);
      ratios.push_back(newTime / oldTime);
    }
    const auto median = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      const std::size_t middle = values.size() / 2;
      return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    std::printf("| %s | %.1f | %d | %.2f | %.2f | %.3f |\n", argv[file], static_cast<double>(bytes.size()) / (1 << 20),
                rounds, median(oldTimes) * 1e3, median(newTimes) * 1e3, median(ratios));
  }
  return status;
}
