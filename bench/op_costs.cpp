// What the steps of the AVX-512 block measures cost on this
// processor, in its own cycles: a chain of dependent scalar adds gives the
// length of a cycle, then each instruction is timed eight at a time without
// dependences (its throughput) or in a chain (its latency). A guide for
// choosing between forms of a kernel, not a benchmark of digitrun.
//   digitrun_bench_op_costs
// Needs a processor with AVX-512 VBMI and GFNI; says so and stops without.
#include <chrono>
#include <cstdio>

namespace {

constexpr long kRounds = 1L << 20;

// The best of 15 timings of body, in nanoseconds a round.
template <class Body>
double NanosecondsPerRound(Body body) {
  double best = 1e30;
  for (int attempt = 0; attempt < 15; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / kRounds;
    best = ns < best ? ns : best;
  }
  return best;
}

#define DIGITRUN_EIGHT(x) x x x x x x x x
#define DIGITRUN_ROUNDS(text, ...) \
  [] { for (long i = 0; i < kRounds; ++i) __asm__ volatile(DIGITRUN_EIGHT(text) ::: __VA_ARGS__); }

}  // namespace

int main() {
  if (!__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("gfni")) {
    std::puts("this processor has no AVX-512 VBMI or GFNI");
    return 1;
  }
  const double cycle = NanosecondsPerRound(DIGITRUN_ROUNDS("add $1, %%r8\n", "r8")) / 8;
  std::printf("one cycle: %.3f ns (%.2f GHz), from a chain of scalar adds\n\n", cycle, 1 / cycle);
  std::printf("| instruction | cycles each, eight independent | cycles each, in a chain |\n|---|---:|---:|\n");
  const auto row = [&](const char* name, double independent, double chained) {
    std::printf("| %s | %.2f | %.2f |\n", name, independent / 8 / cycle, chained / 8 / cycle);
  };
  row("add r64",
      NanosecondsPerRound([] {
        for (long i = 0; i < kRounds; ++i) {
          __asm__ volatile(
              "add $1, %%r8\n add $1, %%r9\n add $1, %%r10\n add $1, %%r11\n"
              "add $1, %%r12\n add $1, %%r13\n add $1, %%r14\n add $1, %%r15\n" ::
                  : "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15");
        }
      }),
      NanosecondsPerRound(DIGITRUN_ROUNDS("add $1, %%r8\n", "r8")));
  row("vpaddq zmm", NanosecondsPerRound(DIGITRUN_ROUNDS("vpaddq %%zmm0, %%zmm1, %%zmm2\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vpaddq %%zmm0, %%zmm2, %%zmm2\n", "xmm2")));
  row("vpermb zmm", NanosecondsPerRound(DIGITRUN_ROUNDS("vpermb %%zmm1, %%zmm0, %%zmm2\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vpermb %%zmm2, %%zmm0, %%zmm2\n", "xmm2")));
  row("vgf2p8affineqb zmm", NanosecondsPerRound(DIGITRUN_ROUNDS("vgf2p8affineqb $0, %%zmm1, %%zmm0, %%zmm2\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vgf2p8affineqb $0, %%zmm1, %%zmm2, %%zmm2\n", "xmm2")));
  row("vpopcntb zmm", NanosecondsPerRound(DIGITRUN_ROUNDS("vpopcntb %%zmm1, %%zmm2\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vpopcntb %%zmm2, %%zmm2\n", "xmm2")));
  row("vpcompressb zmm{k}", NanosecondsPerRound(DIGITRUN_ROUNDS("vpcompressb %%zmm1, %%zmm2%{%%k1%}%{z%}\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vpcompressb %%zmm2, %%zmm2%{%%k1%}%{z%}\n", "xmm2")));
  row("vpmaxub zmm{k}", NanosecondsPerRound(DIGITRUN_ROUNDS("vpmaxub %%zmm1, %%zmm0, %%zmm2%{%%k1%}%{z%}\n", "xmm2")),
      NanosecondsPerRound(DIGITRUN_ROUNDS("vpmaxub %%zmm2, %%zmm0, %%zmm2%{%%k1%}\n", "xmm2")));
  row("kmovq k to r64", NanosecondsPerRound(DIGITRUN_ROUNDS("kmovq %%k1, %%rax\n", "rax")), 0);
  // No code of this file uses mask registers: k2 needs no clobber.
  row("kmovq r64 to k", NanosecondsPerRound(DIGITRUN_ROUNDS("kmovq %%rcx, %%k2\n", "memory")), 0);
  row("vpbroadcastq r64 to zmm", NanosecondsPerRound(DIGITRUN_ROUNDS("vpbroadcastq %%rcx, %%zmm2\n", "xmm2")), 0);
  std::puts("\nThe independent masked instructions zero where the mask is clear: merged, they wait for their destination.");
  std::puts("Moves between general and mask or vector registers: a chain of them is not timed (0).");
  return 0;
}
