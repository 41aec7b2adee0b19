// The Linux and the Windows program turn every input into the same bytes.

#include <gtest/gtest.h>

#include "e2e_corpus.h"
#include "run_checks.h"
#include "wine_support.h"

namespace digitrun::wine {
namespace {

using e2e::CorpusEntry;

// Each program gets its own scratch directory, so one program's out.txt can't be taken for the
// other's.
class SameOutputTest : public ::testing::TestWithParam<CorpusEntry> {
 protected:
  e2e::ScratchDirectory linuxRun_;
  e2e::ScratchDirectory windowsRun_;
};

TEST_P(SameOutputTest, LinuxAndWindowsProgramsWriteIdenticalOutput) {
  const CorpusEntry& entry = GetParam();
  linuxRun_.Write("in.txt", entry.bytes);
  windowsRun_.Write("in.txt", entry.bytes);

  e2e::RunOptions linuxOptions;
  linuxOptions.directory = linuxRun_.Path();
  // The Linux program is started by its path alone, without the launcher that digitrun.exe needs.
  // ASSERT ends the test here if the run fails, before any outputs are compared.
  ASSERT_TRUE(e2e::CompleteRun(e2e::RunCommand({RequiredEnvironment("DIGITRUN_LINUX_PROGRAM")}, linuxOptions)));
  e2e::RunOptions windowsOptions;
  windowsOptions.directory = windowsRun_.Path();
  ASSERT_TRUE(e2e::CompleteRun(e2e::RunDigitrun(windowsOptions)));

  EXPECT_TRUE(e2e::SameOutput(windowsRun_.Read("out.txt"), linuxRun_.Read("out.txt")));
}

// The corpus entry's name becomes part of the test name, so googletest needs it to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(E2eCorpus, SameOutputTest, ::testing::ValuesIn(e2e::E2eCorpus()),
                         [](const ::testing::TestParamInfo<CorpusEntry>& entry) { return entry.param.name; });

}  // namespace
}  // namespace digitrun::wine
