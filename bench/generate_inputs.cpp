// Writes one benchmark input shape to a file, from a fixed seed, so that every
// run measures the same bytes.
//   digitrun_bench_generate SHAPE BYTES PATH     SHAPE is one of a to g
// Shape g is one line of twice BYTES; the others stop after the line that
// reaches BYTES (f, random bytes, exactly at BYTES).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    if (buffer_.size() >= kChunk) Drain();
  }
  void Put(const std::string& text) {
    for (const char c : text) Put(c);
  }
  [[nodiscard]] std::uint64_t Written() const { return written_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  void Drain() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      std::perror("write");
      std::exit(1);
    }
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
    if (token.size() > length - done) token.resize(length - done);
    out.Put(token);
    done += token.size();
  }
}

void Generate(char shape, std::uint64_t bytes, Output& out) {
  Random random(0xD161'7000 + static_cast<std::uint64_t>(shape));
  switch (shape) {
    case 'a':
    case 'b':
      while (out.Written() < bytes) {
        TextLine(out, random, random.Between(40, 50), 25, 6);
        if (shape == 'b') out.Put('\r');
        out.Put('\n');
      }
      break;
    case 'c':
      while (out.Written() < bytes) {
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
        for (int i = 0; i < 8 && out.Written() < bytes; ++i, word >>= 8) {
          const auto byte = static_cast<unsigned char>(word & 0xFF);
          if (byte != 0x1A) out.Put(static_cast<char>(byte));
        }
      }
      break;
    case 'g':
      // One line: no LF, no CR, no byte 26 anywhere.
      TextLine(out, random, 2 * bytes, 25, 6);
      break;
    default:
      std::fprintf(stderr, "unknown shape %c\n", shape);
      std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[1]) != 1) {
    std::fprintf(stderr, "usage: %s SHAPE(a-g) BYTES PATH\n", argv[0]);
    return 2;
  }
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  Output out(argv[3]);
  Generate(argv[1][0], bytes, out);
  return 0;
}
