#pragma once

// The generated inputs that the tests and the benchmarks share, each the same
// bytes for the same arguments on every run and every host:
// - the benchmark's shapes a to i (ordinary text, CR LF, tiny lines, long
//   lines, long runs, random bytes, one line, log lines, a CSV of numbers);
// - the cells of the grid benchmark: lines of about L bytes against digit
//   runs of about R, at a share of digits, LF or CR LF; and one number a line;
// - the tests' random inputs: random bytes, digit-heavy bytes with the bytes
//   that shape lines, and lines of digits, letters, spaces and NUL bytes.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace digitrun::inputs {

// splitmix64: small, fast and plenty for test data.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) { return low + Below(high - low + 1); }

 private:
  std::uint64_t state_;
};

// Where a shape's bytes go: Sink has Put(char) and Written().
class StringSink {
 public:
  void Put(char c) { text_ += c; }
  [[nodiscard]] std::uint64_t Written() const { return text_.size(); }
  std::string& Text() { return text_; }

 private:
  std::string text_;
};

namespace shape_parts {

template <class Sink>
void PutText(Sink& out, std::string_view text) {
  for (const char c : text) out.Put(c);
}

inline std::string Digits(Random& random, std::uint64_t count) {
  std::string digits;
  for (std::uint64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random.Below(10));
  return digits;
}

// A number without leading zeros, of shortest to longest digits.
inline std::string Number(Random& random, std::uint64_t shortest, std::uint64_t longest) {
  const std::uint64_t length = random.Between(shortest, longest);
  std::string number(1, static_cast<char>(length == 1 ? '0' + random.Below(10) : '1' + random.Below(9)));
  return number + Digits(random, length - 1);
}

// Words of letters and numbers, as in ordinary text with figures in it.
inline std::string Token(Random& random, int numberPercent, std::uint64_t longestNumber) {
  if (static_cast<int>(random.Below(100)) < numberPercent) return Digits(random, random.Between(1, longestNumber));
  std::string word;
  const std::uint64_t length = random.Between(1, 9);
  for (std::uint64_t i = 0; i < length; ++i) word += static_cast<char>('a' + random.Below(26));
  return word;
}

// A line of exactly length bytes of text.
template <class Sink>
void TextLine(Sink& out, Random& random, std::uint64_t length, int numberPercent, std::uint64_t longestNumber) {
  std::uint64_t done = 0;
  while (done < length) {
    std::string token = Token(random, numberPercent, longestNumber);
    if (done > 0) token.insert(token.begin(), random.Below(8) == 0 ? ',' : ' ');
    if (token.size() > length - done) token.resize(length - done);
    PutText(out, token);
    done += token.size();
  }
}

inline std::string Hex(Random& random, std::uint64_t count) {
  std::string hex;
  for (std::uint64_t i = 0; i < count; ++i) hex += "0123456789abcdef"[random.Below(16)];
  return hex;
}

inline std::string Pick(Random& random, std::initializer_list<std::string_view> words) {
  return std::string(words.begin()[random.Below(words.size())]);
}

inline std::string Padded(std::uint64_t value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

inline std::string Ipv4(Random& random) {
  return std::to_string(random.Between(1, 254)) + '.' + std::to_string(random.Below(256)) + '.' +
         std::to_string(random.Below(256)) + '.' + std::to_string(random.Between(1, 254));
}

// One field of a service's log line; nearly every field holds a digit.
inline std::string LogField(Random& random) {
  switch (random.Below(12)) {
    case 0: return "pid=" + Number(random, 1, 6);
    case 1: return "[worker-" + std::to_string(random.Below(64)) + ']';
    case 2: return "src=" + Ipv4(random) + ':' + std::to_string(random.Between(1024, 65535));
    case 3: return "dst=" + Ipv4(random) + ':' + Pick(random, {"80", "443", "5432", "6379", "8080", "9092"});
    case 4: return "at=0x" + Hex(random, random.Between(8, 12));
    case 5: return "req=" + Hex(random, 8) + '-' + Hex(random, 4);
    case 6: return "id=" + Number(random, 8, 16);
    case 7: return Pick(random, {"v", "build ", "ver="}) + std::to_string(random.Below(10)) + '.' +
                   std::to_string(random.Below(40)) + '.' + std::to_string(random.Below(200));
    case 8: return "took=" + Number(random, 1, 4) + '.' + Digits(random, random.Between(1, 3)) +
                   Pick(random, {"ms", "s", "us"});
    case 9: return "status=" + Pick(random, {"200", "201", "204", "301", "404", "500", "503"});
    case 10: return "bytes=" + Number(random, 1, 9);
    default: return Pick(random, {"GET", "POST", "ok", "retry", "cache miss", "user=alice", "upstream timeout"});
  }
}

// A timestamp to the millisecond that moves on, a level, three to eight fields.
inline std::string LogLine(Random& random, std::uint64_t& milliseconds) {
  milliseconds += random.Below(2000);
  const std::uint64_t seconds = milliseconds / 1000;
  const std::uint64_t day = 1 + (seconds / 86400) % 28;
  const std::uint64_t month = 1 + (seconds / (std::uint64_t{86400} * 28)) % 12;
  std::string line = "2026-" + Padded(month, 2) + '-' + Padded(day, 2) + 'T' + Padded(seconds / 3600 % 24, 2) +
                     ':' + Padded(seconds / 60 % 60, 2) + ':' + Padded(seconds % 60, 2) + '.' +
                     Padded(milliseconds % 1000, 3) + 'Z';
  line += Pick(random, {" INFO ", " INFO ", " DEBUG ", " WARN ", " ERROR "});
  const std::uint64_t fields = random.Between(3, 8);
  for (std::uint64_t i = 0; i < fields; ++i) {
    if (i > 0) line += ' ';
    line += LogField(random);
  }
  return line + '\n';
}

// One cell of a table of numbers: an id, a date, a count, a signed decimal.
inline std::string CsvCell(Random& random, std::uint64_t column) {
  switch (column) {
    case 0: return Number(random, 8, 16);
    case 1: return "20" + Padded(random.Below(30), 2) + '-' + Padded(random.Between(1, 12), 2) + '-' +
                   Padded(random.Between(1, 28), 2);
    case 2: return Number(random, 1, 6);
    case 3: {
      std::string amount = random.Below(3) == 0 ? "-" : "";
      return amount + Number(random, 1, 5) + '.' + Digits(random, 2);
    }
    case 4: {
      std::string change = Pick(random, {"-", "+", ""});
      return change + Number(random, 1, 4);
    }
    case 5: return "0." + Digits(random, random.Between(1, 6));
    default: return Number(random, 1, 3);
  }
}

inline std::string CsvLine(Random& random) {
  std::string line;
  for (std::uint64_t column = 0; column < 7; ++column) {
    if (column > 0) line += ',';
    if (column < 2 || random.Below(20) != 0) line += CsvCell(random, column);
  }
  return line + '\n';
}

}  // namespace shape_parts

constexpr std::string_view kShapes = "abcdefghi";

// One benchmark shape into out. Shape g is one line of twice bytes; the
// others stop after the line that reaches bytes (f, random bytes, exactly at
// bytes). False for an unknown shape.
template <class Sink>
bool GenerateShape(char shape, std::uint64_t bytes, Sink& out) {
  using namespace shape_parts;
  Random random(0xD161'7000 + static_cast<std::uint64_t>(shape));
  switch (shape) {
    case 'a':
    case 'b':
      while (out.Written() < bytes) {
        TextLine(out, random, random.Between(40, 50), 25, 6);
        if (shape == 'b') out.Put('\r');
        out.Put('\n');
      }
      return true;
    case 'c':
      while (out.Written() < bytes) {
        const std::uint64_t length = random.Below(4);
        for (std::uint64_t i = 0; i < length; ++i) {
          out.Put(random.Below(2) == 0 ? static_cast<char>('0' + random.Below(10)) : static_cast<char>('a' + random.Below(26)));
        }
        out.Put('\n');
      }
      return true;
    case 'd':
      while (out.Written() < bytes) {
        TextLine(out, random, random.Between(1000000, 1100000), 4, 12);
        out.Put('\n');
      }
      return true;
    case 'e':
      while (out.Written() < bytes) {
        std::uint64_t length = random.Between(200, 4000);
        while (length > 0) {
          // Runs of up to hundreds of digits between short gaps.
          const std::uint64_t run = random.Below(4) == 0 ? random.Between(1, 800) : random.Between(1, 60);
          for (std::uint64_t i = 0; i < run && length > 0; ++i, --length) out.Put(static_cast<char>('0' + random.Below(10)));
          const std::uint64_t gap = random.Between(1, 3);
          for (std::uint64_t i = 0; i < gap && length > 0; ++i, --length) out.Put(". x-"[random.Below(4)]);
        }
        out.Put('\n');
      }
      return true;
    case 'f':
      while (out.Written() < bytes) {
        std::uint64_t word = random.Next();
        for (int i = 0; i < 8 && out.Written() < bytes; ++i, word >>= 8) {
          const auto byte = static_cast<unsigned char>(word & 0xFF);
          if (byte != 0x1A) out.Put(static_cast<char>(byte));
        }
      }
      return true;
    case 'g':  // no LF, no CR, no byte 26 anywhere
      TextLine(out, random, 2 * bytes, 25, 6);
      return true;
    case 'h': {
      std::uint64_t milliseconds = 0;
      while (out.Written() < bytes) PutText(out, LogLine(random, milliseconds));
      return true;
    }
    case 'i':
      PutText(out, "id,date,count,amount,change,share,code\n");
      while (out.Written() < bytes) PutText(out, CsvLine(random));
      return true;
    default:
      return false;
  }
}

inline std::string ShapeText(char shape, std::uint64_t bytes) {
  StringSink sink;
  GenerateShape(shape, bytes, sink);
  return std::move(sink.Text());
}

struct GridCell {
  std::string name;  // "lf-F30-L120-R16", "crlf-N13", "lf-N13-20"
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

namespace grid_parts {

constexpr std::uint64_t kLineLengths[] = {2, 12, 40, 120, 400, 4096, std::uint64_t{1} << 20, 0};
constexpr std::uint64_t kRunLengths[] = {1, 4, 8, 12, 16, 24, 40, 200};
constexpr int kDigitPercents[] = {10, 30, 60};
constexpr std::uint64_t kNumberLengths[] = {4, 8, 13, 16, 20, 32, 64, 200};
// Shapes met in real files: epoch milliseconds and card numbers, ids of any size, counts.
constexpr std::uint64_t kNumberRanges[][2] = {{13, 20}, {6, 40}, {1, 12}};

// FNV-1a of the cell's name: each cell its own seed, the same on every run.
inline std::uint64_t Seed(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return hash;
}

inline std::string LengthLabel(std::uint64_t length) {
  if (length == 0) return "none";
  if (length >= (std::uint64_t{1} << 20)) return std::to_string(length >> 20) + " MiB";
  if (length >= 1024) return std::to_string(length >> 10) + " KiB";
  return std::to_string(length);
}

inline void AddCells(std::vector<GridCell>& cells, bool crlf) {
  const std::string ends = crlf ? "crlf" : "lf";
  for (const int percent : kDigitPercents) {
    for (const std::uint64_t line : kLineLengths) {
      for (const std::uint64_t run : kRunLengths) {
        GridCell cell;
        cell.name = ends + "-F" + std::to_string(percent) + "-L" + std::to_string(line) + "-R" + std::to_string(run);
        cell.crlf = crlf;
        cell.digitPercent = percent;
        cell.lineLength = line;
        cell.runLength = run;
        cell.table = ends + ", " + std::to_string(percent) + " % digits";
        cell.row = LengthLabel(line);
        cell.column = std::to_string(run);
        cells.push_back(cell);
      }
    }
  }
  const auto addNumbers = [&](const std::string& suffix, std::uint64_t fewest, std::uint64_t most,
                              const std::string& column) {
    GridCell cell;
    cell.name = ends + "-N" + suffix;
    cell.crlf = crlf;
    cell.fewest = fewest;
    cell.most = most;
    cell.table = ends + ", one number a line";
    cell.row = "digits";
    cell.column = column;
    cells.push_back(cell);
  };
  for (const std::uint64_t length : kNumberLengths) {
    addNumbers(std::to_string(length), length / 2 + 1, 3 * length / 2, "~" + std::to_string(length));
  }
  for (const auto& range : kNumberRanges) {
    const std::string span = std::to_string(range[0]) + "-" + std::to_string(range[1]);
    addNumbers(span, range[0], range[1], span);
  }
}

// Letters mostly, now and then a space or a comma: never a digit, CR, LF or 26.
inline char GapByte(Random& random) {
  const std::uint64_t pick = random.Next() % 32;
  if (pick < 3) return ' ';
  if (pick < 4) return ',';
  return static_cast<char>('a' + random.Next() % 26);
}

inline void PutLineEnd(std::string& text, bool crlf) {
  if (crlf) text += '\r';
  text += '\n';
}

// Runs and gaps stream on regardless of line ends, which cut them where they
// fall: so the share of digits holds at every line length, and a line
// shorter than a run is all digits.
inline void Text(const GridCell& cell, std::uint64_t bytes, Random& random, std::string& text) {
  const std::uint64_t fewestDigits = cell.runLength / 2 + 1;
  const std::uint64_t mostDigits = 3 * cell.runLength / 2 > fewestDigits ? 3 * cell.runLength / 2 : fewestDigits;
  const double share = cell.digitPercent / 100.0;
  const double gap = static_cast<double>(fewestDigits + mostDigits) / 2 * (1 - share) / share;
  // At least one byte between two runs, or they would be one.
  const auto fewestGap = static_cast<std::uint64_t>(std::fmax(1.0, std::round(gap / 2)));
  const auto mostGap = static_cast<std::uint64_t>(std::fmax(static_cast<double>(fewestGap), std::round(3 * gap / 2)));
  const auto lineLength = [&] { return random.Between(cell.lineLength / 2, 3 * cell.lineLength / 2); };
  std::uint64_t lineLeft = cell.lineLength == 0 ? bytes : lineLength();
  bool digits = false;
  std::uint64_t pieceLeft = 0;
  while (text.size() < bytes) {
    if (pieceLeft == 0) {
      digits = !digits;
      pieceLeft = digits ? random.Between(fewestDigits, mostDigits) : random.Between(fewestGap, mostGap);
    }
    if (lineLeft == 0) {
      PutLineEnd(text, cell.crlf);
      lineLeft = lineLength();
      continue;
    }
    text += digits ? static_cast<char>('0' + random.Next() % 10) : GapByte(random);
    --pieceLeft;
    --lineLeft;
  }
}

inline void Numbers(const GridCell& cell, std::uint64_t bytes, Random& random, std::string& text) {
  while (text.size() < bytes) {
    const std::uint64_t length = random.Between(cell.fewest, cell.most);
    text += static_cast<char>(length == 1 ? '0' + random.Next() % 10 : '1' + random.Next() % 9);
    for (std::uint64_t i = 1; i < length && text.size() < bytes; ++i) text += static_cast<char>('0' + random.Next() % 10);
    if (text.size() < bytes) PutLineEnd(text, cell.crlf);
  }
}

}  // namespace grid_parts

// Every cell, table by table, row by row.
inline std::vector<GridCell> GridCells() {
  std::vector<GridCell> cells;
  grid_parts::AddCells(cells, false);
  grid_parts::AddCells(cells, true);
  return cells;
}

inline std::optional<GridCell> FindCell(std::string_view name) {
  for (const GridCell& cell : GridCells()) {
    if (cell.name == name) return cell;
  }
  return std::nullopt;
}

// The cell's text, exactly bytes long unless it ends in CR LF (then one more).
inline std::string CellText(const GridCell& cell, std::uint64_t bytes) {
  Random random(grid_parts::Seed(cell.name));
  std::string text;
  text.reserve(bytes + 1);
  if (cell.most > 0) {
    grid_parts::Numbers(cell, bytes, random, text);
  } else {
    grid_parts::Text(cell, bytes, random, text);
  }
  return text;
}

// size random bytes; without byte 26 if withoutEndMark, so that the input
// does not end early. std::mt19937's output is fixed by the standard, unlike
// its distributions.
inline std::string RandomBytes(std::uint32_t seed, std::size_t size, bool withoutEndMark) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    auto value = static_cast<std::uint8_t>(engine() >> 24);
    if (withoutEndMark && value == 0x1A) value = '7';
    byte = static_cast<char>(value);
  }
  return bytes;
}

// Mostly digits, with the bytes that shape lines mixed in.
inline std::string RandomDigitText(std::uint32_t seed, std::size_t size) {
  using namespace std::string_literals;
  std::mt19937 engine(seed);
  const std::string alphabet = "0123456789012345678901234567890123456789\n\r\r\n x-.\0\xFF"s;
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = alphabet[engine() % alphabet.size()];
  return bytes;
}

// Lines of up to maxLine bytes of digits, letters, spaces and NUL bytes, ended
// by LF or CR LF, with the odd lone CR: about `bytes` long, the same for the
// same seed. With plainLineEnds only LF ends lines and no CR appears.
inline std::string MakeInput(std::size_t bytes, std::uint32_t seed, std::size_t maxLine = 120,
                             bool plainLineEnds = false) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(bytes + 200);
  while (text.size() < bytes) {
    const std::size_t length = random() % (maxLine + 1);
    for (std::size_t i = 0; i < length; ++i) {
      const auto pick = random() % 100;
      if (pick < 70) {
        text += static_cast<char>('0' + random() % 10);
      } else if (pick < 90) {
        text += static_cast<char>('a' + random() % 26);
      } else if (pick < 97) {
        text += ' ';
      } else if (pick < 99 || plainLineEnds) {
        text += '\0';
      } else {
        text += '\r';  // lone: a digit or letter follows
        text += 'x';
      }
    }
    text += (plainLineEnds || random() % 2 == 0) ? "\n" : "\r\n";
  }
  return text;
}

}  // namespace digitrun::inputs
