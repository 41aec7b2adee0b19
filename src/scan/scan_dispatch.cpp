#include "scan/line_scan.h"

#include "scan/kernel_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#define DIGITRUN_SCAN_X86_64 1
#include <cpuid.h>

#include "scan/kernels.h"
#ifdef DIGITRUN_EMULATED_KERNELS
#include "emulation/emulated_kernels.h"
#endif
#elif defined(__aarch64__)
#define DIGITRUN_SCAN_AARCH64 1
#include "scan/kernels.h"
#endif

namespace digitrun::scan {
namespace {

#ifdef DIGITRUN_SCAN_X86_64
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
#endif

// The kernels that need more than SSE2 are each asked for the features that
// it is built with. Every processor with the AVX-512 kernel's gathers bits fast.
NamedKernel BestKernel() {
#ifdef DIGITRUN_SCAN_X86_64
  const ProcessorReport report = ReadProcessorReport();
  if (!ProcessorRuns(kAvx2Kernel, report)) return {"sse2", &ScanLinesSse2};
  if (ProcessorRuns(kAvx512Kernel, report)) return {"avx512", &ScanLinesAvx512};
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

ProcessorReport ReadProcessorReport() {
  std::uint32_t words[kCpuidWords] = {};
#ifdef DIGITRUN_SCAN_X86_64
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) words[kLeaf1Ecx] = ecx;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    words[kLeaf7Ebx] = ebx;
    words[kLeaf7Ecx] = ecx;
  }
  if (__get_cpuid(0x80000001U, &eax, &ebx, &ecx, &edx) != 0) words[kExtendedLeaf1Ecx] = ecx;
  return ReportOf(words, [] {
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
  });
#else
  return ReportOf(words, [] { return std::uint64_t{0}; });
#endif
}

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
  const ProcessorReport report = ReadProcessorReport();
  if (ProcessorRuns(kAvx2Kernel, report)) {
    into[count++] = {"avx2", &ScanLinesAvx2};
    into[count++] = {"avx2-spread", &ScanLinesAvx2Spread};
  }
  if (ProcessorRuns(kAvx512Kernel, report)) into[count++] = {"avx512", &ScanLinesAvx512};
#ifdef DIGITRUN_EMULATED_KERNELS
  // Every one, those that this processor runs natively too: the emulation
  // itself is then proved against the native kernel here.
  into[count++] = {"avx2-emulated", &ScanLinesAvx2Emulated};
  into[count++] = {"avx2-spread-emulated", &ScanLinesAvx2SpreadEmulated};
  into[count++] = {"avx512-emulated", &ScanLinesAvx512Emulated};
#endif
#elif defined(DIGITRUN_SCAN_AARCH64)
  into[count++] = {"neon", &ScanLinesNeon};
#endif
  return count;
}

}  // namespace digitrun::scan
