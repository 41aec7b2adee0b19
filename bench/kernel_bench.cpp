// The scanning kernels on in-memory buffers, without any file in the way.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/line_scan.h"

namespace {

using digitrun::scan::LineScanState;
using digitrun::scan::NamedKernel;
using digitrun::scan::ScanOutcome;

std::string MakeBuffer(char shape) {
  std::mt19937_64 random(static_cast<std::uint64_t>(shape));
  std::string bytes;
  const std::size_t size = std::size_t{1} << 20;
  while (bytes.size() < size) {
    switch (shape) {
      case 'a':  // text lines of 40 to 50 bytes
        for (std::size_t length = 40 + random() % 11, i = 0; i < length; ++i) {
          bytes += random() % 5 == 0 ? static_cast<char>('0' + random() % 10) : random() % 6 == 0 ? ' ' : 'q';
        }
        bytes += '\n';
        break;
      case 'c':  // lines of 0 to 3 bytes
        for (std::size_t length = random() % 4, i = 0; i < length; ++i) {
          bytes += random() % 2 == 0 ? static_cast<char>('0' + random() % 10) : 'z';
        }
        bytes += '\n';
        break;
      case 'd':  // one long line with scattered numbers
        bytes += random() % 20 == 0 ? static_cast<char>('0' + random() % 10) : 'w';
        break;
      case 'e':  // long digit runs
        bytes.append(1 + random() % 300, '5');
        bytes += '.';
        if (random() % 8 == 0) bytes += '\n';
        break;
      default:  // random bytes but 26
        const auto byte = static_cast<char>(random() % 256);
        bytes += byte == '\x1A' ? 'x' : byte;
        break;
    }
  }
  bytes.resize(size);
  return bytes;
}

void ScanBuffer(benchmark::State& state, digitrun::scan::ScanKernel kernel, char shape) {
  const std::string bytes = MakeBuffer(shape);
  std::vector<std::uint8_t> out(std::size_t{1} << 20);
  for (auto _ : state) {
    LineScanState line;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
      const ScanOutcome outcome = kernel(data, left, line, out.data(), out.size());
      benchmark::DoNotOptimize(out.data());
      data += outcome.consumed;
      left -= outcome.consumed;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

const int kRegistered = [] {
  NamedKernel kernels[4];
  const std::size_t count = digitrun::scan::AvailableKernels(kernels);
  for (const char shape : {'a', 'c', 'd', 'e', 'f'}) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = std::string("scan/") + shape + "/" + kernels[i].name;
      benchmark::RegisterBenchmark(name.c_str(), ScanBuffer, kernels[i].kernel, shape);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
