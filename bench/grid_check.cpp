// Checks a run's out.txt against the reference measure of its in.txt.
//   digitrun_bench_grid_check IN OUT
// Prints nothing and exits 0 when they agree; else says where they part and
// exits 1.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference_measure.h"

namespace {

std::string ReadWhole(const char* path) {
  std::FILE* const in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::perror(path);
    std::exit(2);
  }
  std::string bytes;
  char chunk[1 << 16];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, in)) != 0;) bytes.append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  const std::string expected = digitrun::bench::ReferenceMeasures(ReadWhole(argv[1]));
  const std::string got = ReadWhole(argv[2]);
  if (got == expected) return 0;
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  std::fprintf(stderr, "%s: %zu bytes, the reference %zu; they part at byte %zu\n", argv[2], got.size(),
               expected.size(), at);
  return 1;
}
