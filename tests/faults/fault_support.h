#pragma once

// What the fault and soak tests share: the end-to-end tests' runner and
// scratch directory, inputs with their right outputs, and the checks on what
// a run left behind.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/program_runner.h"
#include "e2e/scratch_directory.h"

namespace digitrun::faults {

using e2e::DigitrunCommand;
using e2e::Environment;
using e2e::RunDigitrun;
using e2e::RunningProcess;
using e2e::RunOptions;
using e2e::RunResult;
// The end-to-end tests' fresh directory, removed with everything in it.
using ScratchDirectory = e2e::ScratchDirectory;

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; none when it cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Lines of up to maxLine bytes of digits, letters, spaces and NUL bytes, ended
// by LF or CR LF, with the odd lone CR: about `bytes` long, the same for the
// same seed. With plainLineEnds only LF ends lines and no CR appears.
std::string MakeInput(std::size_t bytes, std::uint32_t seed, std::size_t maxLine = 120,
                      bool plainLineEnds = false);

// Whether out is the output of some leading part of content (which holds no
// CR and no byte 26): what a run gives for a file that changed while it read.
bool IsOutputOfSomeLeadingPart(std::string_view content, std::string_view out);

bool StartsWith(std::string_view text, std::string_view prefix);

// The environment that preloads the fault shim (tests/faults/fault_shim.cpp)
// into the program, with the shim's settings. An AddressSanitizer runtime that
// is not first in the library list is accepted then.
Environment ShimEnvironment(Environment settings);

// The environment that preloads the memory shim (tests/faults/memory_shim.cpp),
// with its settings. Not for the sanitized builds, whose allocator it bypasses.
Environment MemoryShimEnvironment(Environment settings);

// Checks that the run ended with status 1 and the report of the given class
// and message on standard error, and nothing on standard output.
::testing::AssertionResult EndedWithReport(const RunResult& outcome, std::string_view className,
                                           std::string_view message);

// Checks that the run ended by itself with status 0 and wrote nothing.
::testing::AssertionResult EndedCleanly(const RunResult& outcome);

// How a run ended, for a failure message.
std::string Describe(const RunResult& outcome);

}  // namespace digitrun::faults
