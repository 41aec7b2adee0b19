#include "scan/line_scan.h"

#if defined(__x86_64__) || defined(_M_X64)
#define DIGITRUN_SCAN_X86_64 1
#include <cpuid.h>

#include "scan/kernels.h"
#endif

namespace digitrun::scan {
namespace {

#ifdef DIGITRUN_SCAN_X86_64
// LZCNT is bit 5 of ECX in CPUID leaf 0x80000001. Asked directly: not every
// compiler's __builtin_cpu_supports knows the name "lzcnt".
bool ProcessorHasLzcnt() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  return __get_cpuid(0x80000001U, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1U << 5)) != 0;
}

// The AVX2 kernel also uses the bit instructions that came with AVX2.
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0 && ProcessorHasLzcnt();
}
#endif

ScanKernel BestKernel() {
#ifdef DIGITRUN_SCAN_X86_64
  return ProcessorHasAvx2() ? &ScanLinesAvx2 : &ScanLinesSse2;
#else
  return &ScanLinesScalar;
#endif
}

ScanOutcome ChooseAndScan(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room);

// Resolved at the first scan rather than at start-up, which then stays as
// short as the input allows.
ScanKernel active = &ChooseAndScan;

ScanOutcome ChooseAndScan(const std::uint8_t* data, std::size_t size, LineScanState& state,
                          std::uint8_t* out, std::size_t room) {
  active = BestKernel();
  return active(data, size, state, out, room);
}

}  // namespace

ScanOutcome ScanLines(const std::uint8_t* data, std::size_t size, LineScanState& state,
                      std::uint8_t* out, std::size_t room) {
  return active(data, size, state, out, room);
}

std::size_t AvailableKernels(NamedKernel (&into)[4]) {
  std::size_t count = 0;
  into[count++] = {"scalar", &ScanLinesScalar};
#ifdef DIGITRUN_SCAN_X86_64
  into[count++] = {"sse2", &ScanLinesSse2};
  if (ProcessorHasAvx2()) into[count++] = {"avx2", &ScanLinesAvx2};
#endif
  return count;
}

}  // namespace digitrun::scan
