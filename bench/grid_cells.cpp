/*
 * Lists the cells of the grid and makes the text of each. AddCells crosses digit shares, line
 * lengths and run lengths for one line end, then adds the rows of one number a line; GridCells
 * calls it for LF and then for CR LF. CellText seeds a generator from the cell's name and hands
 * over to Numbers if most is set, else to Text. The name thus decides the bytes: a change to its
 * format, or to the order of draws, gives other texts.
 */
#include "grid_cells.h"

#include <cmath>

#include "random.h"

namespace digitrun::bench {
namespace {

constexpr std::uint64_t kLineLengths[] = {2, 12, 40, 120, 400, 4096, std::uint64_t{1} << 20, 0};
constexpr std::uint64_t kRunLengths[] = {1, 4, 8, 12, 16, 24, 40, 200};
constexpr int kDigitPercents[] = {10, 30, 60};
constexpr std::uint64_t kNumberLengths[] = {4, 8, 13, 16, 20, 32, 64, 200};
// Shapes met in real files: epoch milliseconds and card numbers, ids of any
// size, counts.
constexpr std::uint64_t kNumberRanges[][2] = {{13, 20}, {6, 40}, {1, 12}};


// FNV-1a of the cell's name: each cell its own seed, the same on every run.
std::uint64_t Seed(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  // The cast keeps the hash the same whether char is signed or not.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return hash;
}

// The shifts drop any remainder: 4096 gives "4 KiB", but 1536 would give "1 KiB". Lengths need
// distinct labels, since cells of one table with the same row and column share a place in the
// printed grid.
std::string LengthLabel(std::uint64_t length) {
  if (length == 0) return "none";
  if (length >= (std::uint64_t{1} << 20)) return std::to_string(length >> 20) + " MiB";
  if (length >= 1024) return std::to_string(length >> 10) + " KiB";
  return std::to_string(length);
}

std::string Ends(bool crlf) { return crlf ? "crlf" : "lf"; }

// The grid is printed in the order in which tables, rows and columns first appear, so the nesting
// of these loops sets its layout.
void AddCells(std::vector<GridCell>& cells, bool crlf) {
  for (const int percent : kDigitPercents) {
    for (const std::uint64_t line : kLineLengths) {
      for (const std::uint64_t run : kRunLengths) {
        GridCell cell;
        cell.name = Ends(crlf) + "-F" + std::to_string(percent) + "-L" + std::to_string(line) + "-R" +
                    std::to_string(run);
        cell.crlf = crlf;
        cell.digitPercent = percent;
        cell.lineLength = line;
        cell.runLength = run;
        cell.table = Ends(crlf) + ", " + std::to_string(percent) + " % digits";
        cell.row = LengthLabel(line);
        cell.column = std::to_string(run);
        cells.push_back(cell);
      }
    }
  }
  const auto addNumbers = [&](const std::string& suffix, std::uint64_t fewest, std::uint64_t most,
                              const std::string& column) {
    GridCell cell;
    cell.name = Ends(crlf) + "-N" + suffix;
    cell.crlf = crlf;
    cell.fewest = fewest;
    cell.most = most;
    // The printing code knows these tables by the word "number", which the names of the text
    // tables must not contain.
    cell.table = Ends(crlf) + ", one number a line";
    cell.row = "digits";
    cell.column = column;
    cells.push_back(cell);
  };
  for (const std::uint64_t length : kNumberLengths) {
    // A length of 13 gives numbers of 7 to 19 digits; the "~" sets such columns apart from the
    // exact spans below.
    addNumbers(std::to_string(length), length / 2 + 1, 3 * length / 2, "~" + std::to_string(length));
  }
  for (const auto& range : kNumberRanges) {
    const std::string span = std::to_string(range[0]) + "-" + std::to_string(range[1]);
    addNumbers(span, range[0], range[1], span);
  }
}

// Letters mostly, now and then a space or a comma: never a digit, CR, LF or 26.
char GapByte(Random& random) {
  const std::uint64_t pick = random.Next() % 32;
  if (pick < 3) return ' ';
  if (pick < 4) return ',';
  return static_cast<char>('a' + random.Next() % 26);
}

void PutLineEnd(std::string& text, bool crlf) {
  if (crlf) text += '\r';
  text += '\n';
}

// Runs and gaps stream on regardless of line ends, which cut them where they
// fall: so the share of digits holds at every line length, and a line
// shorter than a run is all digits.
void Text(const GridCell& cell, std::uint64_t bytes, Random& random, std::string& text) {
  const std::uint64_t fewestDigits = cell.runLength / 2 + 1;
  const std::uint64_t mostDigits = 3 * cell.runLength / 2 > fewestDigits ? 3 * cell.runLength / 2 : fewestDigits;
  const double share = cell.digitPercent / 100.0;
  // The mean gap that gives the wanted share. For runs of about 16 at 30 %, runs have 9 to 24
  // digits, 16.5 on average, so the mean gap is 38.5 and gaps run from 19 to 58 bytes.
  const double gap = static_cast<double>(fewestDigits + mostDigits) / 2 * (1 - share) / share;
  // At least one byte between two runs, or they would be one.
  const auto fewestGap = static_cast<std::uint64_t>(std::fmax(1.0, std::round(gap / 2)));
  const auto mostGap = static_cast<std::uint64_t>(std::fmax(static_cast<double>(fewestGap), std::round(3 * gap / 2)));
  const auto lineLength = [&] { return random.Between(cell.lineLength / 2, 3 * cell.lineLength / 2); };
  // Without line ends the one line takes all the bytes, so lineLeft reaches 0 only as the loop
  // ends.
  std::uint64_t lineLeft = cell.lineLength == 0 ? bytes : lineLength();
  bool digits = false;
  std::uint64_t pieceLeft = 0;
  while (text.size() < bytes) {
    if (pieceLeft == 0) {
      // digits starts false, so the text opens with a run.
      digits = !digits;
      pieceLeft = digits ? random.Between(fewestDigits, mostDigits) : random.Between(fewestGap, mostGap);
    }
    if (lineLeft == 0) {
      PutLineEnd(text, cell.crlf);
      lineLeft = lineLength();
      // Back to the size test, as the line end may have filled the text. Line ends count neither
      // in lineLeft nor in pieceLeft, so a run goes on after one.
      continue;
    }
    text += digits ? static_cast<char>('0' + random.Next() % 10) : GapByte(random);
    --pieceLeft;
    --lineLeft;
  }
}

void Numbers(const GridCell& cell, std::uint64_t bytes, Random& random, std::string& text) {
  while (text.size() < bytes) {
    const std::uint64_t length = random.Between(cell.fewest, cell.most);
    text += static_cast<char>(length == 1 ? '0' + random.Next() % 10 : '1' + random.Next() % 9);
    // The last number is cut where the text is full, and then gets no line end.
    for (std::uint64_t i = 1; i < length && text.size() < bytes; ++i) text += static_cast<char>('0' + random.Next() % 10);
    if (text.size() < bytes) PutLineEnd(text, cell.crlf);
  }
}

}  // namespace

std::vector<GridCell> GridCells() {
  std::vector<GridCell> cells;
  AddCells(cells, false);
  AddCells(cells, true);
  return cells;
}

// Builds the whole list on each call and returns a copy, as the list is gone afterwards.
std::optional<GridCell> FindCell(std::string_view name) {
  for (const GridCell& cell : GridCells()) {
    if (cell.name == name) return cell;
  }
  return std::nullopt;
}

std::string CellText(const GridCell& cell, std::uint64_t bytes) {
  Random random(Seed(cell.name));
  std::string text;
  // One byte more, for a CR LF that starts at the last place.
  text.reserve(bytes + 1);
  if (cell.most > 0) {
    Numbers(cell, bytes, random, text);
  } else {
    Text(cell, bytes, random, text);
  }
  return text;
}

}  // namespace digitrun::bench
