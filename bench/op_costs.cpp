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

// Eight adds to one register, each waiting for the one before: a cycle
// each, the unit of the figures.
void ChainedAdds() {
  for (long i = 0; i < kRounds; ++i) __asm__ volatile(DIGITRUN_EIGHT("add $1, %%r8\n") ::: "r8");
}

// Eight adds to eight registers, without dependences.
void IndependentAdds() {
  for (long i = 0; i < kRounds; ++i) {
    __asm__ volatile(
        "add $1, %%r8\n add $1, %%r9\n add $1, %%r10\n add $1, %%r11\n"
        "add $1, %%r12\n add $1, %%r13\n add $1, %%r14\n add $1, %%r15\n" ::
            : "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15");
  }
}

// An instruction eight times a round, independent and in a chain (none for
// the moves between register files, which a chain of one kind cannot time).
// The independent masked ones zero where the mask is clear: merged, they
// would wait for their destination. No code of this file uses mask
// registers, so k2 needs no clobber.
struct Timed {
  const char* name;
  void (*independent)();
  void (*chained)();
};

const Timed kTimed[] = {
    {"add r64", IndependentAdds, ChainedAdds},
    {"vpaddq zmm", DIGITRUN_ROUNDS("vpaddq %%zmm0, %%zmm1, %%zmm2\n", "xmm2"),
     DIGITRUN_ROUNDS("vpaddq %%zmm0, %%zmm2, %%zmm2\n", "xmm2")},
    {"vpermb zmm", DIGITRUN_ROUNDS("vpermb %%zmm1, %%zmm0, %%zmm2\n", "xmm2"),
     DIGITRUN_ROUNDS("vpermb %%zmm2, %%zmm0, %%zmm2\n", "xmm2")},
    {"vgf2p8affineqb zmm", DIGITRUN_ROUNDS("vgf2p8affineqb $0, %%zmm1, %%zmm0, %%zmm2\n", "xmm2"),
     DIGITRUN_ROUNDS("vgf2p8affineqb $0, %%zmm1, %%zmm2, %%zmm2\n", "xmm2")},
    {"vpopcntb zmm", DIGITRUN_ROUNDS("vpopcntb %%zmm1, %%zmm2\n", "xmm2"),
     DIGITRUN_ROUNDS("vpopcntb %%zmm2, %%zmm2\n", "xmm2")},
    {"vpcompressb zmm{k}", DIGITRUN_ROUNDS("vpcompressb %%zmm1, %%zmm2%{%%k1%}%{z%}\n", "xmm2"),
     DIGITRUN_ROUNDS("vpcompressb %%zmm2, %%zmm2%{%%k1%}%{z%}\n", "xmm2")},
    {"vpmaxub zmm{k}", DIGITRUN_ROUNDS("vpmaxub %%zmm1, %%zmm0, %%zmm2%{%%k1%}%{z%}\n", "xmm2"),
     DIGITRUN_ROUNDS("vpmaxub %%zmm2, %%zmm0, %%zmm2%{%%k1%}\n", "xmm2")},
    {"kmovq k to r64", DIGITRUN_ROUNDS("kmovq %%k1, %%rax\n", "rax"), nullptr},
    {"kmovq r64 to k", DIGITRUN_ROUNDS("kmovq %%rcx, %%k2\n", "memory"), nullptr},
    {"vpbroadcastq r64 to zmm", DIGITRUN_ROUNDS("vpbroadcastq %%rcx, %%zmm2\n", "xmm2"), nullptr},
};

}  // namespace

int main() {
  if (!__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("gfni")) {
    std::puts("this processor has no AVX-512 VBMI or GFNI");
    return 1;
  }
  const double cycle = NanosecondsPerRound(ChainedAdds) / 8;
  std::printf("one cycle: %.3f ns (%.2f GHz), from a chain of scalar adds\n\n", cycle, 1 / cycle);
  std::printf("| instruction | cycles each, eight independent | cycles each, in a chain |\n|---|---:|---:|\n");
  for (const Timed& timed : kTimed) {
    std::printf("| %s | %.2f |", timed.name, NanosecondsPerRound(timed.independent) / 8 / cycle);
    if (timed.chained != nullptr) std::printf(" %.2f", NanosecondsPerRound(timed.chained) / 8 / cycle);
    std::printf(" |\n");
  }
  return 0;
}
