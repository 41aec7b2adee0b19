#pragma once

// What the tests expect of a run, shared by every end-to-end test file.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"
#include "scratch_directory.h"

namespace digitrun::e2e {

// A complete run: status 0 and not a byte on either stream.
::testing::AssertionResult CompleteRun(const RunResult& result);

// Two programs' out.txt, both present and byte for byte the same; compared
// whole, but a difference is told by size and first differing byte, not dumped.
::testing::AssertionResult SameOutput(const std::optional<std::string>& output,
                                      const std::optional<std::string>& reference);

// A failed file operation reported on standard error, exactly:
//   "Application Error" CR LF
//   "Exception EInOutError in module <name> at XXXXXXXX." CR LF
//   <message> CR LF
// with XXXXXXXX eight uppercase hexadecimal digits; status 1; nothing on
// standard output. On success codeOffset receives the eight digits' value.
::testing::AssertionResult InOutErrorReport(const RunResult& result, std::string_view message,
                                            std::uint32_t* codeOffset = nullptr);

// A copy of the program, made once per test process, in a directory that
// every user may enter, under the program's own file name.
const std::filesystem::path& ProgramCopyForEveryone();

// The fixture: a fresh directory per test for the program to run in.
class ProgramTest : public ::testing::Test {
 protected:
  RunResult Run(RunOptions options = {}) const {
    options.directory = directory_.Path();
    return RunDigitrun(options);
  }
  // As uid 65534, running a copy of the program that every user can reach:
  // the build may lie in a directory that only root may enter.
  RunResult RunUnprivileged() const {
    RunOptions options;
    options.directory = directory_.Path();
    options.unprivileged = true;
    std::vector<std::string> command = LauncherPrefix();
    command.push_back(ProgramCopyForEveryone().string());
    return RunCommand(command, options);
  }

  ScratchDirectory directory_;
};

// A fixture for cases that only the Linux host has (locks, users, modes).
class PosixProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (HostIsWindows()) GTEST_SKIP() << "a Linux host case";
  }
};

}  // namespace digitrun::e2e
