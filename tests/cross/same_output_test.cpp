// The cross-built program, run under its emulator, turns every input of the
// corpus into the same bytes as the program built for this machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e_corpus.h"
#include "run_checks.h"

namespace digitrun::cross {
namespace {

using e2e::CorpusEntry;

// DIGITRUN_NATIVE_PROGRAM: the program built for this machine.
std::filesystem::path NativeProgram() {
  const char* value = std::getenv("DIGITRUN_NATIVE_PROGRAM");
  return value == nullptr ? std::filesystem::path{} : std::filesystem::path{value};
}

class SameOutputTest : public ::testing::TestWithParam<CorpusEntry> {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_regular_file(NativeProgram())) {
      GTEST_SKIP() << "no native program at '" << NativeProgram().string() << "' (build the release preset first)";
    }
  }

  e2e::ScratchDirectory nativeRun_;
  e2e::ScratchDirectory crossRun_;
};

TEST_P(SameOutputTest, CrossBuiltAndNativeProgramsWriteIdenticalOutput) {
  const CorpusEntry& entry = GetParam();
  nativeRun_.Write("in.txt", entry.bytes);
  crossRun_.Write("in.txt", entry.bytes);

  e2e::RunOptions nativeOptions;
  nativeOptions.directory = nativeRun_.Path();
  ASSERT_TRUE(e2e::CompleteRun(e2e::RunCommand({NativeProgram().string()}, nativeOptions)));
  e2e::RunOptions crossOptions;
  crossOptions.directory = crossRun_.Path();
  ASSERT_TRUE(e2e::CompleteRun(e2e::RunDigitrun(crossOptions)));

  EXPECT_TRUE(e2e::SameOutput(crossRun_.Read("out.txt"), nativeRun_.Read("out.txt")));
}

INSTANTIATE_TEST_SUITE_P(E2eCorpus, SameOutputTest, ::testing::ValuesIn(e2e::E2eCorpus()),
                         [](const ::testing::TestParamInfo<CorpusEntry>& entry) { return entry.param.name; });

}  // namespace
}  // namespace digitrun::cross
