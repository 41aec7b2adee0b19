// The report's code address names the failed check's place in RunReport:
// exactly the address that the check's call of RaiseInOutError returns to.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

// The link-time address of the program's first byte, which the report's
// offsets count from; none when the program has no symbol table.
std::optional<std::uint64_t> ImageStart(const std::filesystem::path& program) {
  RunOptions options;
  options.directory = "/";
  const RunResult symbols = RunCommand({"nm", "--defined-only", program.string()}, options);
  if (symbols.exitStatus != 0) return std::nullopt;
  std::istringstream lines(symbols.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string value;
    std::string kind;
    std::string name;
    if (words >> value >> kind >> name && name == "__executable_start") return std::stoull(value, nullptr, 16);
  }
  return std::nullopt;
}

// The functions, innermost first, that the code at address belongs to.
std::string FunctionsAt(const std::filesystem::path& program, std::uint64_t address) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
  RunOptions options;
  options.directory = "/";
  const RunResult lookup = RunCommand({"addr2line", "-f", "-i", "-C", "-e", program.string(), hex}, options);
  EXPECT_EQ(lookup.exitStatus, 0) << lookup.standardError;
  return lookup.standardOutput;
}

// The return addresses of the program's calls of RaiseInOutError: the
// address of the instruction after each call, as the disassembler gives
// them. Empty when no disassembler here reads the program.
std::set<std::uint64_t> RaiseReturnAddresses(const std::filesystem::path& program) {
  RunOptions options;
  options.directory = "/";
  for (const char* disassembler : {"objdump", "aarch64-linux-gnu-objdump"}) {
    const RunResult listing =
        RunCommand({"/bin/sh", "-c", R"(command -v "$0" >/dev/null && exec "$0" -d -C --no-show-raw-insn "$1")",
                    disassembler, program.string()},
                   options);
    if (listing.exitStatus != 0) continue;
    // "  6bba:\tcall   55e3 <digitrun::RaiseInOutError(unsigned int)>", "bl" on arm64.
    std::set<std::uint64_t> addresses;
    bool afterCall = false;
    std::istringstream lines(listing.standardOutput);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.find(":\t");
      const std::size_t start = line.find_first_not_of(' ');
      if (colon == std::string::npos || start >= colon ||
          line.find_first_not_of("0123456789abcdef", start) != colon) {
        continue;  // not an instruction
      }
      if (afterCall) addresses.insert(std::stoull(line.substr(start, colon - start), nullptr, 16));
      std::istringstream words(line.substr(colon + 2));
      std::string mnemonic;
      std::string target;
      words >> mnemonic >> target >> target;
      afterCall = (mnemonic == "call" || mnemonic == "callq" || mnemonic == "bl") &&
                  target.starts_with("<digitrun::RaiseInOutError(");
    }
    if (!addresses.empty()) return addresses;
  }
  return {};
}

using PosixReportAddressTest = PosixProgramTest;

TEST_F(PosixReportAddressTest, EachFailedCheckIsNamedInsideRunReport) {
  const std::filesystem::path program = ProgramPath();
  const std::optional<std::uint64_t> imageStart = ImageStart(program);
  if (!imageStart) GTEST_SKIP() << "the program has no symbol table to look addresses up in";

  std::uint32_t openInput = 0;
  ASSERT_TRUE(InOutErrorReport(Run(), "File not found.", &openInput));
  directory_.Write("in.txt", "1\n");
  std::filesystem::create_directory(directory_ / "out.txt");
  std::uint32_t createOutput = 0;
  ASSERT_TRUE(InOutErrorReport(Run(), "File access denied.", &createOutput));

  EXPECT_NE(openInput, createOutput) << "two checks, one address";
  for (const std::uint32_t offset : {openInput, createOutput}) {
    const std::string functions = FunctionsAt(program, *imageStart + offset);
    EXPECT_NE(functions.find("digitrun::RunReport("), std::string::npos)
        << "offset " << std::hex << offset << " lies in:\n" << functions;
  }
  // Exactly the place the failed check's call returns to, not a few bytes off.
  const std::set<std::uint64_t> returns = RaiseReturnAddresses(program);
  if (returns.empty()) GTEST_SKIP() << "no disassembler here reads the program";
  for (const std::uint32_t offset : {openInput, createOutput}) {
    EXPECT_EQ(returns.count(*imageStart + offset), 1U)
        << "offset " << std::hex << offset << " is no return address of a call of RaiseInOutError";
  }
}

}  // namespace
}  // namespace digitrun::e2e
