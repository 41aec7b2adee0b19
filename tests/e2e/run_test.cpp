// Whole runs that succeed: what "out.txt" holds afterwards.

#include <gtest/gtest.h>

#include <string>

#include "e2e_corpus.h"
#include "reference_model.h"
#include "run_checks.h"

namespace digitrun::e2e {
namespace {

using namespace std::string_literals;

using RunTest = ProgramTest;

TEST_F(RunTest, ExampleGivesTheThreeBytes230) {
  directory_.Write("in.txt", "a1b22\r\n333x\r\n\r\n");
  ASSERT_TRUE(CompleteRun(Run()));
  EXPECT_EQ(directory_.Read("out.txt"), "230");
}

TEST_F(RunTest, EmptyInputGivesAnEmptyOutput) {
  for (const bool outputExisted : {false, true}) {
    SCOPED_TRACE(outputExisted ? "out.txt existed" : "no out.txt before");
    directory_.Write("in.txt", "");
    if (outputExisted) directory_.Write("out.txt", "old results 1234");
    ASSERT_TRUE(CompleteRun(Run()));
    // Read gives none for a missing file, which is not equal to "", so an empty input must still
    // create out.txt or empty the old one.
    EXPECT_EQ(directory_.Read("out.txt"), "");
    std::filesystem::remove(directory_ / "out.txt");
  }
}

// The last case has four lines: x and the blank line give 0 each, 9 gives 1, and the zeros give
// 1234567, a run far longer than a small fixed buffer would hold.
TEST_F(RunTest, ResultsStandWithoutSeparator) {
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"123456789012", "12"},  // one result of twelve
      {"1\n22\n", "12"},       // the results 1 and 2
      {"x\n\n9\r\n" + std::string(1234567, '0') + "\n", "0011234567"},
  };
  for (const auto& c : cases) {
    // The output names the case, since the last input is over a million bytes long.
    SCOPED_TRACE(c.output);
    directory_.Write("in.txt", c.input);
    ASSERT_TRUE(CompleteRun(Run()));
    EXPECT_EQ(directory_.Read("out.txt"), c.output);
  }
}

TEST_F(RunTest, OldLongerOutputIsReplacedEntirely) {
  directory_.Write("out.txt", std::string(100000, '9'));
  directory_.Write("in.txt", "7\nab\n");
  ASSERT_TRUE(CompleteRun(Run()));
  EXPECT_EQ(directory_.Read("out.txt"), "10");
}

// Every kind of input, byte for byte against the plain model.
class CorpusTest : public ProgramTest, public ::testing::WithParamInterface<CorpusEntry> {};

TEST_P(CorpusTest, OutputMatchesTheModel) {
  const CorpusEntry& entry = GetParam();
  directory_.Write("in.txt", entry.bytes);
  ASSERT_TRUE(CompleteRun(Run()));
  EXPECT_EQ(directory_.Read("out.txt"), digitrun::testing::ReferenceOutput(entry.bytes));
  EXPECT_EQ(directory_.Read("in.txt"), entry.bytes) << "the input was changed";
}

// The entry's name becomes part of the test's name, so gtest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(E2eCorpus, CorpusTest, ::testing::ValuesIn(E2eCorpus()),
                         [](const ::testing::TestParamInfo<CorpusEntry>& entry) { return entry.param.name; });

}  // namespace
}  // namespace digitrun::e2e
