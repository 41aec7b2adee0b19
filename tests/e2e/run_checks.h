#pragma once

// What the tests expect of a run, shared by every end-to-end test file.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program_runner.h"
#include "scratch_directory.h"

namespace digitrun::e2e {

// A complete run: status 0 and not a byte on either stream.
::testing::AssertionResult CompleteRun(const RunResult& result);

// A failed file operation reported on standard error, exactly:
//   "Application Error" CR LF
//   "Exception EInOutError in module <name> at XXXXXXXX." CR LF
//   <message> CR LF
// with XXXXXXXX eight uppercase hexadecimal digits; status 1; nothing on
// standard output. On success codeOffset receives the eight digits' value.
::testing::AssertionResult InOutErrorReport(const RunResult& result, std::string_view message,
                                            std::uint32_t* codeOffset = nullptr);

// The fixture: a fresh directory per test for the program to run in.
class ProgramTest : public ::testing::Test {
 protected:
  RunResult Run(RunOptions options = {}) const {
    options.directory = directory_.Path();
    return RunDigitrun(options);
  }
  RunResult RunUnprivileged() const {
    RunOptions options;
    options.unprivileged = true;
    return Run(options);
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
