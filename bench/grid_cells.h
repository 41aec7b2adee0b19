#pragma once

// The cells of the grid benchmark and the text of each: lines of about L
// bytes against digit runs of about R, at a share of digits, with LF or CR LF
// line ends; and rows of one number a line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace digitrun::bench {

struct GridCell {
  std::string name;  // names the cell on the command line: "lf-F30-L120-R16", "crlf-N13", "lf-N13-20"
  bool crlf = false;
  // Text: lines of lineLength / 2 to 3 * lineLength / 2 bytes (0: no line
  // end at all), runs of runLength / 2 + 1 to 3 * runLength / 2 digits, and
  // digitPercent of the bytes digits, letters, spaces and commas between.
  int digitPercent = 0;
  std::uint64_t lineLength = 0;
  std::uint64_t runLength = 0;
  // One number a line, of fewest to most digits; 0 for text.
  std::uint64_t fewest = 0;
  std::uint64_t most = 0;
  // Where the cell stands in a printed grid: "lf, 30 % digits", "lf, one number a line".
  std::string table;
  std::string row;
  std::string column;
};

// Every cell, table by table, row by row.
std::vector<GridCell> GridCells();

std::optional<GridCell> FindCell(std::string_view name);

// The cell's text, exactly bytes long unless it ends in CR LF (then one
// more): the same bytes for the same cell and size on every run.
std::string CellText(const GridCell& cell, std::uint64_t bytes);

}  // namespace digitrun::bench
