// Checks a run's out.txt against the reference model of its in.txt.
//   digitrun_bench_grid_check IN OUT
// Prints nothing and exits 0 when they agree; else says where they part and
// exits 1.

#include <cstdio>
#include <string>

#include "read_whole.h"
#include "reference_model.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  const std::string expected = digitrun::testing::ReferenceOutput(digitrun::bench::ReadWhole(argv[1]));
  const std::string got = digitrun::bench::ReadWhole(argv[2]);
  if (got == expected) return 0;
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  std::fprintf(stderr, "%s: %zu bytes, the reference %zu; they part at byte %zu\n", argv[2], got.size(),
               expected.size(), at);
  return 1;
}
