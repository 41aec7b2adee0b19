// Writes one benchmark input shape to a file, from a fixed seed, so that every
// run measures the same bytes.
//   digitrun_bench_generate SHAPE BYTES PATH     SHAPE is one of a to i
// Shape g is one line of twice BYTES; the others stop after the line that
// reaches BYTES (f, random bytes, exactly at BYTES).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "random.h"

namespace {

using digitrun::bench::Random;

// Gathers bytes in memory and writes them to the file in blocks of kChunk, so that the generators
// can hand over one byte at a time. A failure to open, write or close ends the program with 1. The
// destructor writes what is left and closes the file, so an Output is passed by reference: a copy
// would close the same file again.
class Output {
 public:
  explicit Output(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) {
      std::perror(path);
      std::exit(1);
    }
    buffer_.reserve(kChunk + 4096);
  }
  ~Output() {
    Drain();
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void Put(char c) {
    buffer_.push_back(c);
    ++written_;
    // Checked after each byte, so the buffer never outgrows the room reserved in the constructor.
    if (buffer_.size() >= kChunk) Drain();
  }
  void Put(const std::string& text) {
    for (const char c : text) Put(c);
  }
  // Counts the bytes taken by Put, those still in the buffer included, so the loops in Generate
  // can compare it with BYTES without a flush.
  [[nodiscard]] std::uint64_t Written() const { return written_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  void Drain() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      std::perror("write");
      std::exit(1);
    }
    // clear keeps the capacity, so the next block fills the same memory.
    buffer_.clear();
  }
  std::FILE* file_;
  std::vector<char> buffer_;
  std::uint64_t written_ = 0;
};

// Words of letters and numbers, as in ordinary text with figures in it.
std::string Token(Random& random, int numberPercent, std::uint64_t longestNumber) {
  std::string token;
  if (static_cast<int>(random.Below(100)) < numberPercent) {
    const std::uint64_t length = random.Between(1, longestNumber);
    // Leading zeros can occur here, unlike in Number.
    for (std::uint64_t i = 0; i < length; ++i) token += static_cast<char>('0' + random.Below(10));
  } else {
    const std::uint64_t length = random.Between(1, 9);
    for (std::uint64_t i = 0; i < length; ++i) token += static_cast<char>('a' + random.Below(26));
  }
  return token;
}

// A line of exactly length bytes of text.
void TextLine(Output& out, Random& random, std::uint64_t length, int numberPercent, std::uint64_t longestNumber) {
  std::uint64_t done = 0;
  while (done < length) {
    std::string token = Token(random, numberPercent, longestNumber);
    if (done > 0) token.insert(token.begin(), random.Below(8) == 0 ? ',' : ' ');
    // The separator counts towards the length, and the last token is cut to fit. With length 45
    // and 42 bytes done, " 12345" becomes " 12"; with one byte left only the separator remains.
    if (token.size() > length - done) token.resize(length - done);
    out.Put(token);
    done += token.size();
  }
}

std::string Digits(Random& random, std::uint64_t count) {
  std::string digits;
  for (std::uint64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random.Below(10));
  return digits;
}

// A number without leading zeros, of shortest to longest digits.
std::string Number(Random& random, std::uint64_t shortest, std::uint64_t longest) {
  const std::uint64_t length = random.Between(shortest, longest);
  // Only a number of one digit may be 0; a longer one starts with 1 to 9. shortest must be at
  // least 1, as length - 1 is unsigned and would wrap at 0.
  std::string number(1, static_cast<char>(length == 1 ? '0' + random.Below(10) : '1' + random.Below(9)));
  return number + Digits(random, length - 1);
}

std::string Hex(Random& random, std::uint64_t count) {
  std::string hex;
  for (std::uint64_t i = 0; i < count; ++i) hex += "0123456789abcdef"[random.Below(16)];
  return hex;
}

// Each entry is equally likely, so a word listed twice comes up twice as often: " INFO " fills two
// of the five places in LogLine and is drawn 2 times in 5. The list must not be empty.
std::string Pick(Random& random, std::initializer_list<std::string_view> words) {
  return std::string(words.begin()[random.Below(words.size())]);
}

std::string Padded(std::uint64_t value, int width) {
  char text[24];
  // width is a minimum: 7 at width 3 gives "007", while a value with more digits is printed whole.
  // The 20 digits of the largest 64-bit value and the closing zero fit in text.
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

std::string Ipv4(Random& random) {
  return std::to_string(random.Between(1, 254)) + '.' + std::to_string(random.Below(256)) + '.' +
         std::to_string(random.Below(256)) + '.' + std::to_string(random.Between(1, 254));
}

// One field of a service's log line; nearly every field holds a digit.
std::string LogField(Random& random) {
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

// A line of a service's log: a timestamp to the millisecond that moves on,
// a level, then three to eight fields.
void LogLine(Output& out, Random& random, std::uint64_t& milliseconds) {
  // The caller keeps the clock between lines. A step is 0 to 1999 ms, so times never go back
  // within a file, but two lines may share one.
  milliseconds += random.Below(2000);
  const std::uint64_t seconds = milliseconds / 1000;
  // Months of 28 days keep every date valid without a calendar; after twelve of them the date
  // starts again in the same year. For 90061001 ms, seconds is 90061, which gives day 2 of month 1
  // and the time 01:01:01.001.
  const std::uint64_t day = 1 + (seconds / 86400) % 28;
  const std::uint64_t month = 1 + (seconds / (86400 * 28)) % 12;
  std::string line = "2026-" + Padded(month, 2) + '-' + Padded(day, 2) + 'T' + Padded(seconds / 3600 % 24, 2) +
                     ':' + Padded(seconds / 60 % 60, 2) + ':' + Padded(seconds % 60, 2) + '.' +
                     Padded(milliseconds % 1000, 3) + 'Z';
  line += Pick(random, {" INFO ", " INFO ", " DEBUG ", " WARN ", " ERROR "});
  const std::uint64_t fields = random.Between(3, 8);
  for (std::uint64_t i = 0; i < fields; ++i) {
    if (i > 0) line += ' ';
    line += LogField(random);
  }
  out.Put(line);
  out.Put('\n');
}

// One cell of a table of numbers: an integer, a signed decimal, a long id or
// a date; now and then empty.
std::string CsvCell(Random& random, std::uint64_t column) {
  // The cases follow the order of the header line written for shape i, with the last column, code,
  // under default. A new column needs a change here, in that header and in CsvLine's count.
  switch (column) {
    case 0: return Number(random, 8, 16);  // an id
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

void CsvLine(Output& out, Random& random) {
  std::string line;
  for (std::uint64_t column = 0; column < 7; ++column) {
    if (column > 0) line += ',';
    // The id and the date are always there; each later cell is left out 1 time in 20. Its comma is
    // still written, so every row has seven cells.
    if (column < 2 || random.Below(20) != 0) line += CsvCell(random, column);
  }
  out.Put(line);
  out.Put('\n');
}

void Generate(char shape, std::uint64_t bytes, Output& out) {
  // Each shape has its own seed, so b is not a with CRs added but a different text. All bytes come
  // from this one generator: one draw more, or draws in another order, changes everything after
  // it.
  Random random(0xD161'7000 + static_cast<std::uint64_t>(shape));
  switch (shape) {
    case 'a':
    case 'b':
      // The size is tested only between lines, so the last line is whole and may pass BYTES. In
      // shape d, even a small BYTES gives a line of a million bytes or more.
      while (out.Written() < bytes) {
        TextLine(out, random, random.Between(40, 50), 25, 6);
        if (shape == 'b') out.Put('\r');
        out.Put('\n');
      }
      break;
    case 'c':
      while (out.Written() < bytes) {
        // Lines of 0 to 3 bytes, so empty ones are common.
        const std::uint64_t length = random.Below(4);
        for (std::uint64_t i = 0; i < length; ++i) {
          out.Put(random.Below(2) == 0 ? static_cast<char>('0' + random.Below(10)) : static_cast<char>('a' + random.Below(26)));
        }
        out.Put('\n');
      }
      break;
    case 'd':
      while (out.Written() < bytes) {
        TextLine(out, random, random.Between(1000000, 1100000), 4, 12);
        out.Put('\n');
      }
      break;
    case 'e':
      while (out.Written() < bytes) {
        std::uint64_t length = random.Between(200, 4000);
        while (length > 0) {
          // Runs of up to hundreds of digits between short gaps.
          const std::uint64_t run = random.Below(4) == 0 ? random.Between(1, 800) : random.Between(1, 60);
          // Both loops count length down, so the line gets exactly the length drawn, and its end
          // may cut a run or a gap short. With 10 bytes left, a run of 7 and a gap of 2 leave one
          // digit of the next run.
          for (std::uint64_t i = 0; i < run && length > 0; ++i, --length) out.Put(static_cast<char>('0' + random.Below(10)));
          const std::uint64_t gap = random.Between(1, 3);
          for (std::uint64_t i = 0; i < gap && length > 0; ++i, --length) out.Put(". x-"[random.Below(4)]);
        }
        out.Put('\n');
      }
      break;
    case 'f':
      while (out.Written() < bytes) {
        std::uint64_t word = random.Next();
        // Takes the eight bytes of a word from the lowest up, and tests the size before each so
        // that the file ends exactly at BYTES.
        for (int i = 0; i < 8 && out.Written() < bytes; ++i, word >>= 8) {
          const auto byte = static_cast<unsigned char>(word & 0xFF);
          // Byte 26 ends the input for the measuring programs, so one here would hide the rest of
          // the file. A skipped byte is not counted, and a later one takes its place.
          if (byte != 0x1A) out.Put(static_cast<char>(byte));
        }
      }
      break;
    case 'g':
      // One line: no LF, no CR, no byte 26 anywhere.
      TextLine(out, random, 2 * bytes, 25, 6);
      break;
    case 'h': {
      std::uint64_t milliseconds = 0;
      while (out.Written() < bytes) LogLine(out, random, milliseconds);
      break;
    }
    case 'i':
      // The header counts towards the size: with BYTES at 39 or less it is all that is written.
      out.Put("id,date,count,amount,change,share,code\n");
      while (out.Written() < bytes) CsvLine(out, random);
      break;
    default:
      std::fprintf(stderr, "unknown shape %c\n", shape);
      std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[1]) != 1) {
    std::fprintf(stderr, "usage: %s SHAPE(a-i) BYTES PATH\n", argv[0]);
    return 2;
  }
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  Output out(argv[3]);
  // The last block is written when out is destroyed on leaving main, so an error there still ends
  // the program with 1.
  Generate(argv[1][0], bytes, out);
  return 0;
}
