// An out.txt of an earlier run, of any size, holds the new results alone
// afterwards: not one old byte is left, also when the new text is empty.

#include <gtest/gtest.h>

#include <string>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

using OldOutputTest = ProgramTest;

TEST_F(OldOutputTest, AnOldOutputOfAnySizeIsEmptiedFirst) {
  const struct {
    const char* input;
    const char* output;
  } runs[] = {{"", ""}, {"7\n", "1"}, {"12\n345\n", "23"}};
  for (const std::size_t oldSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{70000}}) {
    for (const auto& run : runs) {
      SCOPED_TRACE(std::to_string(oldSize) + " old bytes, results \"" + run.output + "\"");
      directory_.Write("out.txt", std::string(oldSize, '9'));
      directory_.Write("in.txt", run.input);
      ASSERT_TRUE(CompleteRun(Run()));
      EXPECT_EQ(directory_.Read("out.txt"), run.output);
    }
  }
}

}  // namespace
}  // namespace digitrun::e2e
