// The processor check against the features that each vector kernel's file is
// built with: the lists in kernel_features.h, the flags that the build gives
// the files, the kernels that this processor is offered, and the program
// itself on an emulated processor that lacks one feature.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_runner.h"
#include "e2e/scratch_directory.h"
#include "kernel_build_options.h"
#include "reference_model.h"
#include "scan/kernel_features.h"
#include "scan/line_scan.h"
#include "scan_driver.h"
#if defined(__x86_64__) || defined(__aarch64__)
#include "scan/kernels.h"
#endif
#ifdef DIGITRUN_EMULATED_KERNELS
#include "emulation/emulated_kernels.h"
#endif

namespace digitrun {
namespace {

using scan::KernelFeatures;
using scan::ProcessorFeature;
using scan::ProcessorReport;

const KernelFeatures* const kVectorKernels[] = {&scan::kAvx2Kernel, &scan::kAvx512Kernel};

#if defined(__x86_64__)
// The build's options for a kernel's file, as CMake holds them.
std::string_view BuildOptionsOf(const KernelFeatures& kernel) {
  for (const auto& [file, options] : testing::kKernelBuildOptions) {
    if (std::string_view(file) == kernel.file) return options;
  }
  return {};
}
#endif

// A processor that reports everything, and a system that saves every register.
ProcessorReport EverythingReport() {
  ProcessorReport report;
  for (std::uint32_t& word : report.words) word = ~std::uint32_t{0};
  report.savedState = ~std::uint64_t{0};
  return report;
}

// Each kernel's name and the entry that must stand under it.
const scan::NamedKernel kEntries[] = {
    {"scalar", &scan::ScanLinesScalar},
#if defined(__x86_64__)
    {"sse2", &scan::ScanLinesSse2},
    {"avx2", &scan::ScanLinesAvx2},
    {"avx2-spread", &scan::ScanLinesAvx2Spread},
    {"avx512", &scan::ScanLinesAvx512},
#elif defined(__aarch64__)
    {"neon", &scan::ScanLinesNeon},
#endif
#ifdef DIGITRUN_EMULATED_KERNELS
    {"avx2-emulated", &scan::ScanLinesAvx2Emulated},
    {"avx2-spread-emulated", &scan::ScanLinesAvx2SpreadEmulated},
    {"avx512-emulated", &scan::ScanLinesAvx512Emulated},
#endif
};

scan::ScanKernel EntryNamed(std::string_view name) {
  for (const scan::NamedKernel& entry : kEntries) {
    if (name == entry.name) return entry.kernel;
  }
  return nullptr;
}

// Every processor instruction set that a kernel's file is compiled for is
// one that its check asks the processor for, and the other way round.
TEST(KernelFeaturesTest, EachKernelFileIsBuiltForExactlyTheFeaturesItsCheckAsksFor) {
#if defined(__x86_64__)
  for (const KernelFeatures* kernel : kVectorKernels) {
    SCOPED_TRACE(kernel->file);
    std::set<std::string> built;
    std::string_view options = BuildOptionsOf(*kernel);
    ASSERT_FALSE(options.empty()) << "the build gives this file no options";
    while (!options.empty()) {
      const std::size_t end = std::min(options.find(';'), options.size());
      const std::string_view option = options.substr(0, end);
      if (option.starts_with("-m")) built.emplace(option.substr(2));
      options.remove_prefix(std::min(end + 1, options.size()));
    }
    std::set<std::string> asked;
    for (const ProcessorFeature& feature : kernel->features) asked.emplace(feature.flag);
    for (const std::string& flag : built) EXPECT_TRUE(asked.contains(flag)) << "built with -m" << flag << ", never asked for";
    for (const std::string& flag : asked) EXPECT_TRUE(built.contains(flag)) << "asked for " << flag << ", not built with it";
  }
#else
  GTEST_SKIP() << "the vector kernels with compile flags of their own are x86-64's";
#endif
}

// Each feature of a list, and the register state, is asked for: a processor
// that lacks any one of them is refused the kernel.
TEST(KernelFeaturesTest, AProcessorWithoutAnyOneFeatureIsRefusedTheKernel) {
  for (const KernelFeatures* kernel : kVectorKernels) {
    SCOPED_TRACE(kernel->file);
    ASSERT_FALSE(kernel->features.empty());
    EXPECT_TRUE(scan::ProcessorRuns(*kernel, EverythingReport()));
    for (const ProcessorFeature& feature : kernel->features) {
      ProcessorReport report = EverythingReport();
      report.words[feature.word] &= ~(std::uint32_t{1} << feature.bit);
      EXPECT_FALSE(scan::ProcessorRuns(*kernel, report)) << "without " << feature.flag;
    }
    for (unsigned bit = 0; bit < 64; ++bit) {
      if ((kernel->savedState >> bit & 1U) == 0) continue;
      ProcessorReport report = EverythingReport();
      report.savedState &= ~(std::uint64_t{1} << bit);
      EXPECT_FALSE(scan::ProcessorRuns(*kernel, report)) << "without saved state bit " << bit;
    }
  }
}

// A processor that has XSAVE (leaf 1 ECX bit 26) but whose system has not
// turned it on (OSXSAVE, bit 27) says nothing of the registers saved: XGETBV
// would fault, so it is never asked, and no vector kernel beyond SSE2 runs.
TEST(KernelFeaturesTest, AProcessorWithXsaveButWithoutOsxsaveIsRefusedTheVectorKernels) {
  std::uint32_t words[scan::kCpuidWords];
  for (std::uint32_t& word : words) word = ~std::uint32_t{0};
  words[scan::kLeaf1Ecx] &= ~(std::uint32_t{1} << scan::kOsXsaveBit);
  ASSERT_NE(words[scan::kLeaf1Ecx] & (std::uint32_t{1} << 26), 0U) << "the fake processor has XSAVE";
  bool asked = false;
  const ProcessorReport report = scan::ReportOf(words, [&] {
    asked = true;
    return ~std::uint64_t{0};
  });
  EXPECT_FALSE(asked) << "XGETBV read without OSXSAVE";
  for (const KernelFeatures* kernel : kVectorKernels) EXPECT_FALSE(scan::ProcessorRuns(*kernel, report)) << kernel->file;
  // With OSXSAVE the same processor is asked, and runs them.
  words[scan::kLeaf1Ecx] |= std::uint32_t{1} << scan::kOsXsaveBit;
  const ProcessorReport saved = scan::ReportOf(words, [] { return ~std::uint64_t{0}; });
  for (const KernelFeatures* kernel : kVectorKernels) EXPECT_TRUE(scan::ProcessorRuns(*kernel, saved)) << kernel->file;
}

// Each listed kernel is the entry of its name, not another under it; each
// name is listed once; the emulated kernels are listed where the build has
// them, all of them, and the run never chooses one.
TEST(KernelFeaturesTest, EachListedKernelIsTheEntryOfItsName) {
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(kernels[i].name);
    EXPECT_TRUE(names.emplace(kernels[i].name).second) << "listed twice";
    const scan::ScanKernel entry = EntryNamed(kernels[i].name);
    ASSERT_NE(entry, nullptr) << "no entry of that name";
    EXPECT_EQ(kernels[i].kernel, entry) << "another entry under the name";
  }
  std::size_t emulated = 0;
  for (const std::string& name : names) emulated += name.ends_with("-emulated") ? 1U : 0U;
#ifdef DIGITRUN_EMULATED_KERNELS
  EXPECT_EQ(emulated, 3U);
#else
  EXPECT_EQ(emulated, 0U);
#endif
  const scan::NamedKernel chosen = scan::ChosenKernel();
  EXPECT_FALSE(std::string_view(chosen.name).ends_with("-emulated")) << chosen.name;
  EXPECT_EQ(chosen.kernel, EntryNamed(chosen.name)) << chosen.name;
}

// The run is offered exactly the kernels that this processor has every
// listed feature for, and measures with the widest of them.
TEST(KernelFeaturesTest, TheRunUsesTheWidestKernelWhoseFeaturesTheProcessorHas) {
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace(kernels[i].name);
  const scan::NamedKernel chosen = scan::ChosenKernel();
  const std::string name = chosen.name;
#if defined(__x86_64__)
  const ProcessorReport report = scan::ReadProcessorReport();
  const bool avx2 = scan::ProcessorRuns(scan::kAvx2Kernel, report);
  const bool avx512 = scan::ProcessorRuns(scan::kAvx512Kernel, report);
  EXPECT_EQ(names.contains("avx2"), avx2);
  EXPECT_EQ(names.contains("avx2-spread"), avx2);
  EXPECT_EQ(names.contains("avx512"), avx512);
  EXPECT_TRUE(names.contains("sse2"));
  if (avx512) {
    EXPECT_EQ(name, "avx512");
  } else if (avx2) {
    EXPECT_TRUE(name == "avx2" || name == "avx2-spread") << name;
  } else {
    EXPECT_EQ(name, "sse2");
  }
#elif defined(__aarch64__)
  EXPECT_EQ(name, "neon");
#endif
  EXPECT_TRUE(names.contains("scalar"));
  // The kernel of that name, not another under it.
  bool listed = false;
  for (std::size_t i = 0; i < count; ++i) listed = listed || (kernels[i].kernel == chosen.kernel && name == kernels[i].name);
  EXPECT_TRUE(listed) << name;
  const std::string bytes = std::string(70, '4') + "\n12\n";
  EXPECT_EQ(testing::Scan(&scan::ScanLines, bytes, {}, 0).output, "702");
}

#if defined(__x86_64__)
// The emulator's name for a feature of the lists, where it can hide it.
std::string EmulatorName(std::string_view flag) {
  if (flag == "bmi") return "bmi1";
  if (flag == "lzcnt") return "abm";
  return std::string(flag);
}
#endif

// The program on an emulated processor that has the AVX2 kernel's features
// but one: it must measure with another kernel, not die of an illegal
// instruction. The emulator has no AVX-512, so only the AVX2 list is tried.
TEST(KernelFeaturesTest, TheProgramRunsOnAProcessorThatLacksAnyOneFeatureOfTheAvx2Kernel) {
#if defined(__x86_64__)
  if (std::string_view(testing::kEmulator).empty()) GTEST_SKIP() << "qemu-x86_64 was not found";
  e2e::ScratchDirectory directory;
  std::string input;
  for (int i = 0; i < 600; ++i) input += "12\nx\n3\n\n" + std::string(static_cast<std::size_t>(i % 70), '7') + "a1b22\r\n";
  input += std::string(300, '9') + "\r" + std::string(40, '1') + "\n";
  directory.Write("in.txt", input);
  const std::string expected = testing::ReferenceOutput(input);
  std::vector<std::string> hidden = {""};  // first the whole processor, to show that the emulator runs it
  for (const ProcessorFeature& feature : scan::kAvx2Features) hidden.emplace_back(feature.flag);
  for (const std::string& flag : hidden) {
    SCOPED_TRACE(flag.empty() ? std::string("nothing hidden") : "without " + flag);
    const std::string cpu = flag.empty() ? "max" : "max,-" + EmulatorName(flag);
    std::filesystem::remove(directory / "out.txt");
    e2e::RunOptions options;
    options.directory = directory.Path();
    const e2e::RunResult result = e2e::RunCommand({testing::kEmulator, "-cpu", cpu, testing::kProgram}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(directory.Read("out.txt") == expected) << "out.txt is not the model's";
  }
#else
  GTEST_SKIP() << "the emulated processor is an x86-64";
#endif
}

// How each listed kernel runs in this suite: natively, emulated over
// portable intrinsics (its name ends in "-emulated"), or, where the whole
// suite runs under an emulator, under that. The name of each test below says
// it, so the suite's output lists every kernel and how it ran.
std::string HowItRuns(std::string_view name) {
#ifdef DIGITRUN_TESTS_EMULATOR
  (void)name;
  return DIGITRUN_TESTS_EMULATOR;
#else
  return name.ends_with("-emulated") ? "Emulated" : "Native";
#endif
}

std::vector<scan::NamedKernel> ListedKernels() {
  scan::NamedKernel kernels[scan::kMostKernels];
  return {kernels, kernels + scan::AvailableKernels(kernels)};
}

std::string HowName(const ::testing::TestParamInfo<scan::NamedKernel>& info) {
  std::string_view name = info.param.name;
  std::string how = HowItRuns(name);
  if (name.ends_with("-emulated")) name.remove_suffix(std::string_view("-emulated").size());
  std::string text = how + "_" + std::string(name);
  for (char& c : text) c = c == '-' ? '_' : c;
  return text;
}

// Lines of every kind that the kernels tell apart: tiny, short and long
// runs, lines of one number, a long line, CRs that join runs and CR LFs.
std::string MixedLines() {
  std::string bytes;
  for (std::size_t i = 0; i < 300; ++i) {
    bytes += std::string(i % 5, '1') + "x" + std::string(i % 13, '2') + (i % 7 == 0 ? "\r" : "") +
             std::string(i % 3, '3') + (i % 4 == 0 ? "\r\n" : "\n");
    if (i % 50 == 0) bytes += std::string(40 + i, '7') + "\n" + std::string(900, 'y') + std::string(i / 10, '8') + "\n";
  }
  return bytes;
}

class HowKernelsRunTest : public ::testing::TestWithParam<scan::NamedKernel> {};

}  // namespace
namespace scan {
// A kernel as a test's name shows it: by its name.
void PrintTo(const NamedKernel& kernel, std::ostream* out) { *out << kernel.name; }
}  // namespace scan
namespace {

TEST_P(HowKernelsRunTest, MeasuresLikeTheModel) {
  const std::string bytes = MixedLines();
  const std::string expected = testing::ReferenceOutput(bytes);
  EXPECT_TRUE(testing::Scan(GetParam().kernel, bytes, {}, 0).output == expected) << GetParam().name;
  EXPECT_TRUE(testing::Scan(GetParam().kernel, bytes, {bytes.size() / 3}, 17).output == expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(OnThisMachine, HowKernelsRunTest, ::testing::ValuesIn(ListedKernels()), HowName);

}  // namespace
}  // namespace digitrun
