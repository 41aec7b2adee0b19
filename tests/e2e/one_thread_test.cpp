// The run starts no thread and no process: traced from start to end, the
// program calls none of clone, clone3, fork and vfork, on inputs of several
// megabytes, whose reads a second thread could share.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "reference_model.h"
#include "run_checks.h"

namespace digitrun::e2e {
namespace {

std::string ManyLines(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += "id" + std::to_string(line * 7919 % 100003) + " v1." + std::to_string(line % 17) + " text ";
    text += std::string(line % 23, '5');
    text += line % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST_F(PosixProgramTest, TheRunStartsNoThreadAndNoProcess) {
  if (!LauncherPrefix().empty()) GTEST_SKIP() << "the launcher's own threads would be traced too";
  ASSERT_EQ(RunCommand({"strace", "-V"}, {}).exitStatus, 0) << "strace is missing (tools/install-deps.sh test)";
  const ScratchDirectory traces;
  for (const std::size_t size : {std::size_t{3000000}, std::size_t{9} << 20}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string input = ManyLines(size);
    directory_.Write("in.txt", input);
    const std::string trace = (traces / "trace.txt").string();
    RunOptions options;
    options.directory = directory_.Path();
    // A sanitized build's leak check clones a task of its own, and fails under a tracer.
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    const RunResult run = RunCommand(
        {"strace", "-f", "-e", "trace=clone,clone3,fork,vfork", "-o", trace, ProgramPath().string()}, options);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(directory_.Read("out.txt"), digitrun::testing::ReferenceOutput(input));
    const std::string calls = traces.Read("trace.txt").value_or("<no trace>");
    // The trace holds the program's exit, and nothing before it.
    EXPECT_NE(calls.find("+++ exited with 0 +++"), std::string::npos) << calls;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find("+++ exited"), std::string::npos) << "a call it should not make: " << line;
    }
  }
}

}  // namespace
}  // namespace digitrun::e2e
