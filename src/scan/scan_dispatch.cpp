#include "scan/line_scan.h"

#if defined(__x86_64__) || defined(_M_X64)
#define DIGITRUN_SCAN_X86_64 1
#include <cpuid.h>

#include "scan/kernels.h"
#elif defined(__aarch64__)
#define DIGITRUN_SCAN_AARCH64 1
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

// AMD's processors before family 19h (and Hygon's, built on them) gather and
// deposit bits in microcode, dozens of times slower than elsewhere.
bool ProcessorDepositsBitsFast() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
  // The vendor's name is spelt by EBX, EDX, ECX; their first letters tell.
  const bool amdDesign = (ebx & 0xFFU) == 'A' || (ebx & 0xFFU) == 'H';
  if (!amdDesign) return true;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  unsigned family = (eax >> 8) & 0xFU;
  if (family == 0xFU) family += (eax >> 20) & 0xFFU;
  return family >= 0x19U;
}

// The AVX2 kernels also use the bit instructions that came with AVX2.
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0 && ProcessorHasLzcnt();
}

// The AVX-512 kernel's parts: byte and word elements, byte permutes across
// the register, byte compression and counts, and bit matrix products; the
// check also tells that the system saves the wide registers. Every such
// processor gathers bits fast.
bool ProcessorHasAvx512() {
  return ProcessorHasAvx2() && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0 &&
         __builtin_cpu_supports("avx512bitalg") != 0 && __builtin_cpu_supports("gfni") != 0;
}
#endif

NamedKernel BestKernel() {
#ifdef DIGITRUN_SCAN_X86_64
  if (!ProcessorHasAvx2()) return {"sse2", &ScanLinesSse2};
  if (ProcessorHasAvx512()) return {"avx512", &ScanLinesAvx512};
  if (ProcessorDepositsBitsFast()) return {"avx2", &ScanLinesAvx2};
  return {"avx2-spread", &ScanLinesAvx2Spread};
#elif defined(DIGITRUN_SCAN_AARCH64)
  return {"neon", &ScanLinesNeon};
#else
  return {"scalar", &ScanLinesScalar};
#endif
}

// Resolved at the first scan rather than at start-up, which then stays as
// short as the input allows. One thread scans, so a plain variable will do.
NamedKernel active{nullptr, nullptr};

const NamedKernel& ActiveKernel() {
  if (active.kernel == nullptr) active = BestKernel();
  return active;
}

}  // namespace

ScanOutcome ScanLines(const std::uint8_t* data, std::size_t size, LineScanState& state,
                      std::uint8_t* out, std::size_t room) {
  return ActiveKernel().kernel(data, size, state, out, room);
}

NamedKernel ChosenKernel() { return ActiveKernel(); }

std::size_t AvailableKernels(NamedKernel (&into)[kMostKernels]) {
  std::size_t count = 0;
  into[count++] = {"scalar", &ScanLinesScalar};
#ifdef DIGITRUN_SCAN_X86_64
  into[count++] = {"sse2", &ScanLinesSse2};
  if (ProcessorHasAvx2()) {
    into[count++] = {"avx2", &ScanLinesAvx2};
    into[count++] = {"avx2-spread", &ScanLinesAvx2Spread};
  }
  if (ProcessorHasAvx512()) into[count++] = {"avx512", &ScanLinesAvx512};
#elif defined(DIGITRUN_SCAN_AARCH64)
  into[count++] = {"neon", &ScanLinesNeon};
#endif
  return count;
}

}  // namespace digitrun::scan
