#pragma once

// The processor features of each x86-64 vector kernel: one list per kernel
// file. CMake builds the file with "-m" and each name below
// (cmake/KernelFeatures.cmake reads this header), and the run-time check
// lets the kernel run only where the processor reports every one of them; so
// a feature added to a list is both compiled for and asked for.

#include <cstddef>
#include <cstdint>
#include <span>

namespace digitrun::scan {

// The CPUID words that the features are read from.
enum CpuidWord : unsigned {
  kLeaf1Ecx,          // leaf 1
  kLeaf7Ebx,          // leaf 7, subleaf 0
  kLeaf7Ecx,          // leaf 7, subleaf 0
  kExtendedLeaf1Ecx,  // leaf 0x80000001
  kCpuidWords
};

struct ProcessorFeature {
  const char* flag;  // the compiler's name, as in -mavx2
  CpuidWord word;
  unsigned bit;
};

// The lists are read by CMake too: one entry a line, written {"name", word, bit},
// and nothing else between the braces.
inline constexpr ProcessorFeature kAvx2Features[] = {
    {"avx2", kLeaf7Ebx, 5},
    {"bmi", kLeaf7Ebx, 3},
    {"bmi2", kLeaf7Ebx, 8},
    {"lzcnt", kExtendedLeaf1Ecx, 5},
    {"popcnt", kLeaf1Ecx, 23},
};

inline constexpr ProcessorFeature kAvx512Features[] = {
    {"avx512f", kLeaf7Ebx, 16},
    {"avx512bw", kLeaf7Ebx, 30},
    {"avx512vl", kLeaf7Ebx, 31},
    {"avx512vbmi", kLeaf7Ecx, 1},
    {"avx512vbmi2", kLeaf7Ecx, 6},
    {"avx512bitalg", kLeaf7Ecx, 12},
    {"gfni", kLeaf7Ecx, 8},
    {"avx2", kLeaf7Ebx, 5},
    {"bmi", kLeaf7Ebx, 3},
    {"bmi2", kLeaf7Ebx, 8},
    {"lzcnt", kExtendedLeaf1Ecx, 5},
    {"popcnt", kLeaf1Ecx, 23},
};

// The register state (XCR0 bits) that the system must save for a kernel.
inline constexpr std::uint64_t kYmmState = 0x06;  // SSE and AVX
inline constexpr std::uint64_t kZmmState = 0xE6;  // and the mask, upper ZMM and high ZMM states

struct KernelFeatures {
  const char* file;  // the kernel's source, named as in src/scan
  std::span<const ProcessorFeature> features;
  std::uint64_t savedState;
};

inline constexpr KernelFeatures kAvx2Kernel{"scan_avx2.cpp", kAvx2Features, kYmmState};
inline constexpr KernelFeatures kAvx512Kernel{"scan_avx512.cpp", kAvx512Features, kZmmState};

// What a processor says of itself: the CPUID words above, and the register
// state that the system saves (0 where it does not say).
struct ProcessorReport {
  std::uint32_t words[kCpuidWords] = {};
  std::uint64_t savedState = 0;
};

// Whether a processor that reports this runs the kernel: it has every
// feature of the list, and the system saves the registers the kernel uses.
constexpr bool ProcessorRuns(const KernelFeatures& kernel, const ProcessorReport& report) {
  if ((report.savedState & kernel.savedState) != kernel.savedState) return false;
  for (const ProcessorFeature& feature : kernel.features) {
    if ((report.words[feature.word] & (std::uint32_t{1} << feature.bit)) == 0) return false;
  }
  return true;
}

// The system has turned XSAVE on, and so says in XCR0 which registers it
// saves, where CPUID leaf 1 sets OSXSAVE (ECX bit 27). Its XSAVE bit (26)
// says only that the processor has the instructions; XGETBV faults then.
inline constexpr unsigned kOsXsaveBit = 27;

// The report of a processor whose CPUID gives words, with the register state
// from readSavedState (XGETBV of XCR0), asked only where the system says so.
template <class ReadSavedState>
ProcessorReport ReportOf(const std::uint32_t (&words)[kCpuidWords], ReadSavedState readSavedState) {
  ProcessorReport report;
  for (unsigned word = 0; word < kCpuidWords; ++word) report.words[word] = words[word];
  if ((words[kLeaf1Ecx] >> kOsXsaveBit & 1U) != 0) report.savedState = readSavedState();
  return report;
}

// This processor's report; all zero where CPUID is not x86-64's.
ProcessorReport ReadProcessorReport();

}  // namespace digitrun::scan
