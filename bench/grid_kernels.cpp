// The grid benchmark in memory: every kernel this processor runs, on every
// cell of the grid. Each cell's text is copied a reader's buffer at a time
// into a page-aligned buffer of that size and handed from there to the
// kernel, the line carried from one to the next, as the program does after
// each read; results go into an output buffer the size of the program's.
// Only the kernel's calls are timed, by the thread's CPU clock.
//   digitrun_bench_grid_kernels [--kib N] [--rounds N] [--passes N]
//                               [--cells PREFIX,...] [--kernels NAME,...] [--csv PATH]
// --kib: bytes per cell (4096 KiB); --rounds: timed scans per cell and kernel
// in each pass (7), the kernels taking turns in each round; --passes: times
// the whole grid is run (3), so that a cell's rounds are spread over the
// run and a busy spell of the host moves no cell alone; --cells: only the
// cells whose names start so (lf-F30, crlf-N); --kernels: only these kernels.
// Prints per kernel a Markdown grid of GB/s for each table (the median of
// all rounds), then per kernel its slowest cell, its median cell and their
// ratio. Exits 1 if a kernel's measures differ from the reference measure's.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "grid_cells.h"
#include "line_reader.h"
#include "reference_measure.h"
#include "result_writer.h"
#include "scan/line_scan.h"
#include "thread_clock.h"

namespace {

using digitrun::bench::GridCell;
using digitrun::bench::ThreadCpuSeconds;
using digitrun::scan::LineScanState;
using digitrun::scan::NamedKernel;
using digitrun::scan::ScanKernel;
using digitrun::scan::ScanOutcome;

constexpr std::size_t kSlice = digitrun::LineReader::kDefaultBufferSize;
constexpr std::size_t kOutSize = digitrun::ResultWriter::kDefaultBufferSize;

struct Options {
  std::uint64_t kib = 4096;
  int rounds = 7;
  int passes = 3;
  std::vector<std::string> cells;
  std::vector<std::string> kernels;
  const char* csv = nullptr;
};

struct Times {
  double cpu;   // seconds of this thread
  double wall;  // seconds
};

// The reader's buffer: a page boundary, as the program's is.
class ReaderBuffer {
 public:
  ReaderBuffer() : storage_(kSlice + kAlignment) {
    const auto offset = reinterpret_cast<std::uintptr_t>(storage_.data()) % kAlignment;
    data_ = storage_.data() + (offset == 0 ? 0 : kAlignment - offset);
  }
  [[nodiscard]] std::uint8_t* Data() { return data_; }

 private:
  static constexpr std::size_t kAlignment = 4096;
  std::vector<std::uint8_t> storage_;
  std::uint8_t* data_ = nullptr;
};

// One scan of the cell, slice by slice; the measures kept in keep if given.
Times Scan(ScanKernel kernel, const std::string& text, ReaderBuffer& buffer, std::vector<std::uint8_t>& out,
           std::string* keep) {
  LineScanState line;
  std::size_t used = 0;
  Times times{0, 0};
  for (std::size_t slice = 0; slice < text.size(); slice += kSlice) {
    const std::size_t size = std::min(text.size() - slice, kSlice);
    std::memcpy(buffer.Data(), text.data() + slice, size);  // as a read does
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < size;) {
      if (out.size() - used < digitrun::scan::kScanRoom) {
        if (keep != nullptr) keep->append(reinterpret_cast<const char*>(out.data()), used);
        used = 0;  // as the writer's buffer is emptied into the file
      }
      const ScanOutcome outcome = kernel(buffer.Data() + at, size - at, line, out.data() + used, out.size() - used);
      if (outcome.consumed == 0 || outcome.endOfData) {
        std::fprintf(stderr, "a kernel stopped at byte %zu\n", slice + at);
        std::exit(2);
      }
      at += outcome.consumed;
      used += outcome.written;
    }
    times.cpu += ThreadCpuSeconds() - cpuStart;
    times.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  if (keep != nullptr) {
    keep->append(reinterpret_cast<const char*>(out.data()), used);
    if (line.lineOpen) keep->append(std::to_string(std::max(line.longestRun, line.currentRun)));
  }
  return times;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> Split(const char* list) {
  std::vector<std::string> parts;
  for (std::string_view rest = list; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    parts.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return parts;
}

long Count(const char* text, long most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > most) {
    std::fprintf(stderr, "not a count: %s\n", text);
    std::exit(2);
  }
  return value;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s needs a value\n", argv[i]);
      std::exit(2);
    }
    const char* const value = argv[++i];
    if (flag == "--kib") {
      options.kib = static_cast<std::uint64_t>(Count(value, 1L << 22));
    } else if (flag == "--rounds") {
      options.rounds = static_cast<int>(Count(value, 100000));
    } else if (flag == "--passes") {
      options.passes = static_cast<int>(Count(value, 1000));
    } else if (flag == "--cells") {
      options.cells = Split(value);
    } else if (flag == "--kernels") {
      options.kernels = Split(value);
    } else if (flag == "--csv") {
      options.csv = value;
    } else {
      std::fprintf(stderr, "unknown flag %s\n", argv[i - 1]);
      std::exit(2);
    }
  }
  return options;
}

bool Wanted(const std::vector<std::string>& wanted, std::string_view name, bool prefix) {
  if (wanted.empty()) return true;
  return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
    return prefix ? name.substr(0, w.size()) == w : name == w;
  });
}

struct Result {
  double gbPerS;
  double cpu;
  double wall;
};

// One Markdown grid per table: rows and columns in the order of the cells.
void PrintGrids(const char* kernel, const std::vector<GridCell>& cells, const std::vector<Result>& results) {
  std::vector<std::string> tables;
  for (const GridCell& cell : cells) {
    if (std::find(tables.begin(), tables.end(), cell.table) == tables.end()) tables.push_back(cell.table);
  }
  for (const std::string& table : tables) {
    std::vector<std::string> rows;
    std::vector<std::string> columns;
    std::map<std::pair<std::string, std::string>, double> value;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].table != table) continue;
      if (std::find(rows.begin(), rows.end(), cells[c].row) == rows.end()) rows.push_back(cells[c].row);
      if (std::find(columns.begin(), columns.end(), cells[c].column) == columns.end()) columns.push_back(cells[c].column);
      value[{cells[c].row, cells[c].column}] = results[c].gbPerS;
    }
    const bool numbers = table.find("number") != std::string::npos;
    std::printf("\n%s, %s, GB/s:\n\n| %s |", kernel, table.c_str(), numbers ? "digits" : "L \\ R");
    for (const std::string& column : columns) std::printf(" %s |", column.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < columns.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const std::string& row : rows) {
      std::printf("| %s |", row.c_str());
      for (const std::string& column : columns) {
        const auto found = value.find({row, column});
        if (found == value.end()) {
          std::printf(" |");
        } else {
          std::printf(" %.2f |", found->second);
        }
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  NamedKernel available[digitrun::scan::kMostKernels];
  const std::size_t count = digitrun::scan::AvailableKernels(available);
  std::vector<NamedKernel> kernels;
  for (std::size_t k = 0; k < count; ++k) {
    if (Wanted(options.kernels, available[k].name, false)) kernels.push_back(available[k]);
  }
  std::vector<GridCell> cells;
  for (const GridCell& cell : digitrun::bench::GridCells()) {
    if (Wanted(options.cells, cell.name, true)) cells.push_back(cell);
  }
  if (kernels.empty() || cells.empty()) {
    std::fprintf(stderr, "no kernel or no cell chosen\n");
    return 2;
  }

  // Every timed scan, by kernel and cell.
  std::vector<std::vector<std::vector<Times>>> times(kernels.size(), std::vector<std::vector<Times>>(cells.size()));
  ReaderBuffer buffer;
  std::vector<std::uint8_t> out(kOutSize);
  int status = 0;
  for (int pass = 0; pass < options.passes; ++pass) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string text = digitrun::bench::CellText(cells[c], options.kib * 1024);
      const std::string expected = pass == 0 ? digitrun::bench::ReferenceMeasures(text) : std::string{};
      for (std::size_t k = 0; k < kernels.size(); ++k) {
        std::string measures;
        Scan(kernels[k].kernel, text, buffer, out, pass == 0 ? &measures : nullptr);  // also warms the caches
        if (pass == 0 && measures != expected) {
          std::fprintf(stderr, "%s: kernel %s differs from the reference measure\n", cells[c].name.c_str(),
                       kernels[k].name);
          status = 1;
        }
      }
      for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < kernels.size(); ++k) {
          times[k][c].push_back(Scan(kernels[k].kernel, text, buffer, out, nullptr));
        }
      }
      std::fprintf(stderr, "\rpass %d of %d: cell %zu of %zu done", pass + 1, options.passes, c + 1, cells.size());
    }
  }
  std::vector<std::vector<Result>> results(kernels.size(), std::vector<Result>(cells.size()));
  for (std::size_t k = 0; k < kernels.size(); ++k) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::vector<double> cpu;
      std::vector<double> wall;
      for (const Times& t : times[k][c]) {
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
      }
      const double medianCpu = Median(cpu);
      results[k][c] = {static_cast<double>(options.kib * 1024) / medianCpu / 1e9, medianCpu, Median(wall)};
    }
  }
  std::fprintf(stderr, "\n");

  if (options.csv != nullptr) {
    std::FILE* const csv = std::fopen(options.csv, "w");
    if (csv == nullptr) {
      std::perror(options.csv);
      return 2;
    }
    std::fprintf(csv, "kernel,cell,table,row,column,bytes,gb_per_s,cpu_s,wall_s\n");
    for (std::size_t k = 0; k < kernels.size(); ++k) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        std::fprintf(csv, "%s,%s,\"%s\",%s,%s,%llu,%.3f,%.6f,%.6f\n", kernels[k].name, cells[c].name.c_str(),
                     cells[c].table.c_str(), cells[c].row.c_str(), cells[c].column.c_str(),
                     static_cast<unsigned long long>(options.kib * 1024), results[k][c].gbPerS, results[k][c].cpu,
                     results[k][c].wall);
      }
    }
    std::fclose(csv);
  }

  std::printf("In memory, %llu KiB per cell, slices of %zu KiB, median of %d rounds in %d passes; GB/s from CPU time.\n",
              static_cast<unsigned long long>(options.kib), kSlice / 1024, options.rounds * options.passes,
              options.passes);
  for (std::size_t k = 0; k < kernels.size(); ++k) PrintGrids(kernels[k].name, cells, results[k]);
  std::printf("\n| kernel | cells | slowest cell | its GB/s | median GB/s | slowest / median |\n|---|---:|---|---:|---:|---:|\n");
  for (std::size_t k = 0; k < kernels.size(); ++k) {
    std::vector<double> speeds;
    std::size_t slowest = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      speeds.push_back(results[k][c].gbPerS);
      if (results[k][c].gbPerS < results[k][slowest].gbPerS) slowest = c;
    }
    const double median = Median(speeds);
    std::printf("| %s | %zu | %s | %.2f | %.2f | %.2f |\n", kernels[k].name, cells.size(), cells[slowest].name.c_str(),
                results[k][slowest].gbPerS, median, results[k][slowest].gbPerS / median);
  }
  return status;
}
