// The grid benchmark in memory: the kernels of one build, or of two builds
// side by side (bench/side_by_side.sh links a second one in with
// DIGITRUN_SIDE_B), on every cell of the grid. Each cell's text is handed
// to a kernel as the program hands it after each read (kernel_side.h); only
// the kernel's calls are timed, by the thread's CPU clock.
//   digitrun_bench_grid_kernels [--kib N] [--rounds N] [--passes N] [--cells PREFIX,...]
//                               [--kernels NAME,...] [--sides A,B] [--csv PATH]
// --kib: bytes per cell (4096 KiB); --rounds: timed scans per cell and kernel
// in each pass (7; 0 only checks), the kernels taking turns, in an order
// that moves on each round; --passes: times the whole grid is run (3), so
// that a busy spell of the host moves no cell alone; --cells: only the cells
// whose names start so; --kernels: only these kernels; --sides: the two
// builds' labels (a,b).
// First every kernel, each listed one included, is checked against the
// reference model on every cell; kernels whose names end in "-emulated" are
// checked but never timed. Prints per timed kernel a Markdown grid of GB/s
// per table (the median of all rounds) and its slowest and median cell; with
// two builds also, per kernel both have, the second's speed over the first's
// per cell. Exits 1 if any kernel differs from the reference.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inputs.h"
#include "kernel_side.h"
#include "reference_model.h"

namespace {

using digitrun::inputs::GridCell;
using digitrun_bench::KernelSide;

struct Options {
  std::uint64_t kib = 4096;
  int rounds = 7;
  int passes = 3;
  std::vector<std::string> cells;
  std::vector<std::string> kernels;
  std::vector<std::string> sides = {"a", "b"};
  const char* csv = nullptr;
};

struct Kernel {
  const KernelSide* side;
  std::size_t index;
  std::string name;   // as the build lists it
  std::string label;  // with the build's label when there are two
  bool timed;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> Split(std::string_view rest) {
  std::vector<std::string> parts;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    parts.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return parts;
}

long Count(const char* text, long least, long most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < least || value > most) {
    std::fprintf(stderr, "not a count: %s\n", text);
    std::exit(2);
  }
  return value;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s needs a value\n", argv[i]);
      std::exit(2);
    }
    const char* const value = argv[i + 1];
    if (flag == "--kib") {
      options.kib = static_cast<std::uint64_t>(Count(value, 1, 1L << 22));
    } else if (flag == "--rounds") {
      options.rounds = static_cast<int>(Count(value, 0, 100000));
    } else if (flag == "--passes") {
      options.passes = static_cast<int>(Count(value, 1, 1000));
    } else if (flag == "--cells") {
      options.cells = Split(value);
    } else if (flag == "--kernels") {
      options.kernels = Split(value);
    } else if (flag == "--sides") {
      options.sides = Split(value);
    } else if (flag == "--csv") {
      options.csv = value;
    } else {
      std::fprintf(stderr, "unknown flag %s\n", argv[i]);
      std::exit(2);
    }
  }
  if (options.sides.size() != 2) {
    std::fprintf(stderr, "--sides takes two labels\n");
    std::exit(2);
  }
  return options;
}

bool Wanted(const std::vector<std::string>& wanted, std::string_view name, bool prefix) {
  return wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
           return prefix ? name.substr(0, w.size()) == w : name == w;
         });
}

// One Markdown grid per table of values, rows and columns in the cells' order.
void PrintGrids(const std::string& title, const std::vector<GridCell>& cells, const std::vector<double>& values) {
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
      value[{cells[c].row, cells[c].column}] = values[c];
    }
    const bool numbers = table.find("number") != std::string::npos;
    std::printf("\n%s, %s:\n\n| %s |", title.c_str(), table.c_str(), numbers ? "digits" : "L \\ R");
    for (const std::string& column : columns) std::printf(" %s |", column.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < columns.size(); ++i) std::printf("---:|");
    for (const std::string& row : rows) {
      std::printf("\n| %s |", row.c_str());
      for (const std::string& column : columns) {
        const auto found = value.find({row, column});
        if (found == value.end()) {
          std::printf(" |");
        } else {
          std::printf(" %.2f |", found->second);
        }
      }
    }
    std::printf("\n");
  }
}

// Index of the slowest cell.
std::size_t Slowest(const std::vector<double>& speeds) {
  return static_cast<std::size_t>(std::min_element(speeds.begin(), speeds.end()) - speeds.begin());
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
#ifdef DIGITRUN_SIDE_B
  const KernelSide sides[] = {digitrun_side_a(), digitrun_side_b()};
#else
  const KernelSide sides[] = {digitrun_side_a()};
#endif
  const std::size_t sideCount = sizeof sides / sizeof sides[0];
  std::vector<Kernel> kernels;
  for (std::size_t s = 0; s < sideCount; ++s) {
    for (std::size_t k = 0; k < sides[s].count; ++k) {
      const std::string name = sides[s].names[k];
      if (!Wanted(options.kernels, name, false)) continue;
      const bool emulated = name.size() > 9 && name.compare(name.size() - 9, 9, "-emulated") == 0;
      kernels.push_back({&sides[s], k, name, sideCount == 1 ? name : name + "@" + options.sides[s], !emulated});
    }
  }
  std::vector<GridCell> cells;
  for (const GridCell& cell : digitrun::inputs::GridCells()) {
    if (Wanted(options.cells, cell.name, true)) cells.push_back(cell);
  }
  if (kernels.empty() || cells.empty()) {
    std::fprintf(stderr, "no kernel or no cell chosen\n");
    return 2;
  }
  std::vector<std::size_t> timed;
  for (std::size_t k = 0; k < kernels.size(); ++k) {
    if (kernels[k].timed) timed.push_back(k);
  }

  // Every timed scan's CPU seconds, by kernel and cell.
  std::vector<std::vector<std::vector<double>>> times(kernels.size(), std::vector<std::vector<double>>(cells.size()));
  int status = 0;
  for (int pass = 0; pass < options.passes; ++pass) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string text = digitrun::inputs::CellText(cells[c], options.kib * 1024);
      const std::string expected = pass == 0 ? digitrun::testing::ReferenceOutput(text) : std::string{};
      for (const Kernel& kernel : kernels) {
        if (pass > 0 && !kernel.timed) continue;
        std::string measures;
        kernel.side->scan(kernel.index, text, pass == 0 ? &measures : nullptr);  // also warms the caches
        if (pass == 0 && measures != expected) {
          std::fprintf(stderr, "%s: kernel %s differs from the reference model\n", cells[c].name.c_str(),
                       kernel.label.c_str());
          status = 1;
        }
      }
      for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t t = 0; t < timed.size(); ++t) {
          const Kernel& kernel = kernels[timed[(t + static_cast<std::size_t>(round)) % timed.size()]];
          const std::size_t k = static_cast<std::size_t>(&kernel - kernels.data());
          times[k][c].push_back(kernel.side->scan(kernel.index, text, nullptr));
        }
      }
      std::fprintf(stderr, "\rpass %d of %d: cell %zu of %zu done", pass + 1, options.passes, c + 1, cells.size());
    }
  }
  std::fprintf(stderr, "\n");
  std::printf("Checked against the reference model on %zu cells of %llu KiB:", cells.size(),
              static_cast<unsigned long long>(options.kib));
  for (const Kernel& kernel : kernels) std::printf(" %s%s", kernel.label.c_str(), kernel.timed ? "" : " (not timed)");
  std::printf(".\n");
  if (options.rounds == 0 || timed.empty()) return status;

  // GB/s of each timed kernel on each cell, from the median CPU time.
  std::vector<std::vector<double>> speeds(kernels.size());
  for (const std::size_t k : timed) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      speeds[k].push_back(static_cast<double>(options.kib * 1024) / Median(times[k][c]) / 1e9);
    }
  }
  if (options.csv != nullptr) {
    std::FILE* const csv = std::fopen(options.csv, "w");
    if (csv == nullptr) {
      std::perror(options.csv);
      return 2;
    }
    std::fprintf(csv, "kernel,cell,table,row,column,bytes,gb_per_s\n");
    for (const std::size_t k : timed) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        std::fprintf(csv, "%s,%s,\"%s\",%s,%s,%llu,%.3f\n", kernels[k].label.c_str(), cells[c].name.c_str(),
                     cells[c].table.c_str(), cells[c].row.c_str(), cells[c].column.c_str(),
                     static_cast<unsigned long long>(options.kib * 1024), speeds[k][c]);
      }
    }
    std::fclose(csv);
  }
  std::printf("In memory, %llu KiB a cell, median of %d rounds in %d passes; GB/s from CPU time.\n",
              static_cast<unsigned long long>(options.kib), options.rounds * options.passes, options.passes);
  for (const std::size_t k : timed) PrintGrids(kernels[k].label + ", GB/s", cells, speeds[k]);
  std::printf("\n| kernel | cells | slowest cell | its GB/s | median GB/s | slowest / median |\n|---|---:|---|---:|---:|---:|\n");
  for (const std::size_t k : timed) {
    const std::size_t slowest = Slowest(speeds[k]);
    const double median = Median(speeds[k]);
    std::printf("| %s | %zu | %s | %.2f | %.2f | %.2f |\n", kernels[k].label.c_str(), cells.size(),
                cells[slowest].name.c_str(), speeds[k][slowest], median, speeds[k][slowest] / median);
  }
  // Two builds: per kernel both list, the second's speed over the first's.
  for (const std::size_t a : timed) {
    for (const std::size_t b : timed) {
      if (kernels[a].side != &sides[0] || kernels[b].side == &sides[0] || kernels[a].name != kernels[b].name) continue;
      std::vector<double> ratio;
      for (std::size_t c = 0; c < cells.size(); ++c) ratio.push_back(speeds[b][c] / speeds[a][c]);
      PrintGrids(kernels[a].name + ", " + options.sides[1] + "'s speed over " + options.sides[0] + "'s", cells, ratio);
      const std::size_t slowA = Slowest(speeds[a]);
      const std::size_t slowB = Slowest(speeds[b]);
      std::printf("\n%s: median cell %.2f -> %.2f GB/s (%.3f); slowest %s %.2f -> %s %.2f GB/s (%.3f); "
                  "slowest / median %.2f -> %.2f; median of the cells' ratios %.3f\n",
                  kernels[a].name.c_str(), Median(speeds[a]), Median(speeds[b]), Median(speeds[b]) / Median(speeds[a]),
                  cells[slowA].name.c_str(), speeds[a][slowA], cells[slowB].name.c_str(), speeds[b][slowB],
                  speeds[b][slowB] / speeds[a][slowA], speeds[a][slowA] / Median(speeds[a]),
                  speeds[b][slowB] / Median(speeds[b]), Median(ratio));
    }
  }
  return status;
}
