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

// A number of 1 to most digits.
std::string Number(std::mt19937_64& random, std::size_t most) {
  std::string digits(1 + random() % most, '0');
  for (char& digit : digits) digit = static_cast<char>('0' + random() % 10);
  return digits;
}

// A log line: a timestamp, a level, an address with its port, ids, a version
// and a duration, so that runs of 1 to 13 digits are all common.
std::string LogLine(std::mt19937_64& random) {
  static const char* const kLevels[] = {"INFO", "WARN", "DEBUG", "ERROR"};
  std::string line = "2026-12-";
  // Appended piece by piece: a chain of + makes g++ 12 warn about its own code.
  const auto add = [&line](const std::string& piece) { line.append(piece); };
  add(std::to_string(10 + random() % 20));
  add("T");
  add(std::to_string(10 + random() % 14));
  add(":");
  add(std::to_string(10 + random() % 50));
  add(":");
  add(std::to_string(10 + random() % 50));
  add(".");
  add(Number(random, 6));
  add("Z ");
  add(kLevels[random() % 4]);
  add(" worker-");
  add(Number(random, 2));
  add(" ip=10.");
  for (int part = 0; part < 3; ++part) {
    add(Number(random, 3));
    add(part < 2 ? "." : ":");
  }
  add(Number(random, 5));
  add(" req=");
  add(Number(random, 8));
  add("af");
  add(Number(random, 4));
  add(" v");
  add(Number(random, 1));
  add(".");
  add(Number(random, 2));
  add(".");
  add(Number(random, 3));
  if (random() % 2 == 0) {
    add(" ts=");
    add(Number(random, 13));
  }
  add(" took ");
  add(Number(random, 5));
  add("us");
  return line;
}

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
      case 'b':  // the text of a with CR LF line ends
        for (std::size_t length = 40 + random() % 11, i = 0; i < length; ++i) {
          bytes += random() % 5 == 0 ? static_cast<char>('0' + random() % 10) : random() % 6 == 0 ? ' ' : 'q';
        }
        bytes += "\r\n";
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
      case 'h':  // log lines
        bytes += LogLine(random);
        bytes += '\n';
        break;
      case 'i':  // a CSV of numbers, some signed, some with decimals
        for (std::size_t fields = 3 + random() % 8, i = 0; i < fields; ++i) {
          if (i > 0) bytes += ',';
          if (random() % 4 == 0) bytes += '-';
          bytes += Number(random, 12);
          if (random() % 3 == 0) {
            bytes += '.';
            bytes += Number(random, 6);
          }
        }
        bytes += '\n';
        break;
      case 't':  // words that mostly hold a digit, lines of about 40 bytes
        for (std::size_t words = 4 + random() % 4, i = 0; i < words; ++i) {
          if (i > 0) bytes += ' ';
          if (random() % 3 == 0) {
            bytes += "id";
            bytes += Number(random, 16);
          } else if (random() % 2 == 0) {
            bytes += Number(random, 9);
          } else {
            bytes += 'v';
            bytes += Number(random, 2);
            bytes += '.';
            bytes += Number(random, 2);
          }
        }
        bytes += '\n';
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
  NamedKernel kernels[digitrun::scan::kMostKernels];
  const std::size_t count = digitrun::scan::AvailableKernels(kernels);
  for (const char shape : {'a', 'b', 'c', 'd', 'e', 'f', 'h', 'i', 't'}) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = std::string("scan/") + shape + "/" + kernels[i].name;
      benchmark::RegisterBenchmark(name.c_str(), ScanBuffer, kernels[i].kernel, shape);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
