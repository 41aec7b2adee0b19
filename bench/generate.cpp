// Writes one benchmark input to a file (tests/inputs.h), the same bytes on
// every run; or lists the grid's cells.
//   digitrun_bench_generate INPUT BYTES PATH
//   digitrun_bench_generate --cells       one line a cell: name, table, row, column
// INPUT is a shape, a to i (g is one line of twice BYTES), or a cell of the
// grid: "lf-F30-L120-R16" (LF, 30 % digits, lines of about 120 bytes, runs
// of about 16 digits; L0: no line end), "crlf-N13" (one number a line of
// about 13 digits), "lf-N13-20" (of 13 to 20 digits).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inputs.h"

namespace {

// Shapes run to gigabytes: written a MiB at a time.
class FileSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) { buffer_.reserve(kChunk); }
  ~FileSink() { Drain(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  void Put(char c) {
    buffer_.push_back(c);
    ++written_;
    if (buffer_.size() >= kChunk) Drain();
  }
  [[nodiscard]] std::uint64_t Written() const { return written_; }
  void Drain() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::FILE* file_;
  std::vector<char> buffer_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  namespace inputs = digitrun::inputs;
  if (argc == 2 && std::string_view(argv[1]) == "--cells") {
    for (const inputs::GridCell& cell : inputs::GridCells()) {
      std::printf("%s\t%s\t%s\t%s\n", cell.name.c_str(), cell.table.c_str(), cell.row.c_str(), cell.column.c_str());
    }
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SHAPE|CELL BYTES PATH | --cells\n", argv[0]);
    return 2;
  }
  const std::string_view name = argv[1];
  const bool shape = name.size() == 1 && inputs::kShapes.find(name[0]) != std::string_view::npos;
  const auto cell = inputs::FindCell(name);
  if (!shape && !cell) {
    std::fprintf(stderr, "no shape or cell %s (shapes a to i; cells: --cells)\n", argv[1]);
    return 2;
  }
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  std::FILE* const out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  bool failed = false;
  if (shape) {
    FileSink sink(out);
    inputs::GenerateShape(name[0], bytes, sink);
    sink.Drain();
    failed = sink.Failed();
  } else {
    const std::string text = inputs::CellText(*cell, bytes);
    failed = std::fwrite(text.data(), 1, text.size(), out) != text.size();
  }
  if (std::fclose(out) != 0 || failed) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
