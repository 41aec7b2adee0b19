// Writes one cell of the grid benchmark to a file, from the cell's own seed,
// so that every run measures the same bytes; or lists the cells.
//   digitrun_bench_grid_generate CELL BYTES PATH
//   digitrun_bench_grid_generate --cells      one line a cell: name, table, row, column
// The names are as "lf-F30-L120-R16" (LF, 30 % digits, lines of about 120
// bytes, runs of about 16 digits; L0: no line end), "crlf-N13" (one number a
// line of about 13 digits) and "lf-N13-20" (of 13 to 20 digits).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "grid_cells.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--cells") {
    for (const digitrun::bench::GridCell& cell : digitrun::bench::GridCells()) {
      std::printf("%s\t%s\t%s\t%s\n", cell.name.c_str(), cell.table.c_str(), cell.row.c_str(), cell.column.c_str());
    }
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CELL BYTES PATH | --cells\n", argv[0]);
    return 2;
  }
  const auto cell = digitrun::bench::FindCell(argv[1]);
  if (!cell) {
    std::fprintf(stderr, "no cell %s (see --cells)\n", argv[1]);
    return 2;
  }
  const std::string text = digitrun::bench::CellText(*cell, std::strtoull(argv[2], nullptr, 10));
  std::FILE* const out = std::fopen(argv[3], "wb");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
