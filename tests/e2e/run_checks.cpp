/*
 * Judges finished runs for the end-to-end tests and answers with gtest assertion results. The
 * checks take a RunResult's status and streams, or two optional file contents, and stop at the
 * first mismatch. Failures about a run go through Describe, which appends the status, the signal
 * and both streams, escaped by Printable so that a stray CR or LF shows. One function instead
 * prepares a copy of the program that other users can run, made on its first call and kept until
 * the process exits.
 */
#include "run_checks.h"

#include <algorithm>
#include <cctype>

namespace digitrun::e2e {

namespace {

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (std::isprint(static_cast<unsigned char>(c)) != 0) {
      text += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      // The cast matters where char is signed: byte 0xE9 becomes 233, so the shift gives index 14
      // and the mask 9, printed as \xE9. A negative value would index outside kHex.
      text += kHex[static_cast<unsigned char>(c) >> 4];
      text += kHex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return "\"" + text + "\"";
}

::testing::AssertionResult Describe(::testing::AssertionResult failure, const RunResult& result) {
  return failure << "\n  exit status " << result.exitStatus << ", signal " << result.signal
                 << (result.timedOut ? ", timed out" : "") << "\n  stdout " << Printable(result.standardOutput)
                 << "\n  stderr " << Printable(result.standardError);
}

}  // namespace

::testing::AssertionResult CompleteRun(const RunResult& result) {
  if (result.exitStatus == 0 && result.standardOutput.empty() && result.standardError.empty()) {
    return ::testing::AssertionSuccess();
  }
  return Describe(::testing::AssertionFailure() << "not a complete, silent run", result);
}

::testing::AssertionResult SameOutput(const std::optional<std::string>& output,
                                      const std::optional<std::string>& reference) {
  // When both are missing, the message blames the program.
  if (!output.has_value() || !reference.has_value()) {
    return ::testing::AssertionFailure() << (output.has_value() ? "the reference" : "the program")
                                         << " wrote no out.txt";
  }
  // Equal sizes are a precondition of the mismatch below, which reads the reference for as many
  // bytes as the output has.
  if (output->size() != reference->size()) {
    return ::testing::AssertionFailure() << "out.txt of " << output->size() << " bytes, the reference's "
                                         << reference->size();
  }
  const auto differ = std::mismatch(output->begin(), output->end(), reference->begin());
  if (differ.first != output->end()) {
    return ::testing::AssertionFailure() << "first difference at byte " << (differ.first - output->begin());
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult InOutErrorReport(const RunResult& result, std::string_view message,
                                            std::uint32_t* codeOffset) {
  const std::string head = "Application Error\r\nException EInOutError in module " + ProgramModuleName() + " at ";
  // The first period closes the address line; the message must bring its own end mark, as in "File
  // not found."
  const std::string tail = ".\r\n" + std::string(message) + "\r\n";
  const std::string& text = result.standardError;
  const auto failure = [&](std::string_view what) {
    return Describe(::testing::AssertionFailure()
                        << what << "\n  expected " << Printable(head + "XXXXXXXX" + tail),
                    result);
  };
  if (result.exitStatus != 1) return failure("exit status is not 1");
  if (!result.standardOutput.empty()) return failure("standard output is not empty");
  // The size is compared first, so that the later positions, and the eight characters taken below,
  // lie inside the text.
  if (text.size() != head.size() + 8 + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(head.size() + 8, tail.size(), tail) != 0) {
    return failure("not the report");
  }
  std::uint32_t offset = 0;
  for (const char c : text.substr(head.size(), 8)) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'A' && c <= 'F')) return failure("the code address is not eight uppercase hex digits");
    // Eight hexadecimal digits fill the 32 bits exactly, so nothing overflows: 00001A2B gives
    // 6699, its last digit B counting as 1 + 10 = 11.
    offset = offset * 16 + static_cast<std::uint32_t>(digit ? c - '0' : c - 'A' + 10);
  }
  // Written only once every check has passed; after a failure the caller's value is untouched.
  if (codeOffset != nullptr) *codeOffset = offset;
  return ::testing::AssertionSuccess();
}

const std::filesystem::path& ProgramCopyForEveryone() {
  // Declared before the copy, whose initializer needs the directory. The directory and the program
  // in it are removed at process exit, so the returned path holds for every test.
  static const ScratchDirectory directory;
  static const std::filesystem::path copy = [] {
    const std::filesystem::path program = ProgramPath();
    const std::filesystem::path target = directory / program.filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, target, error);
    if (!error) {
      // Mode 0755 replaces whatever mode the copy received: other users need to read and execute
      // it, and only the owner may write.
      std::filesystem::permissions(target, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec,
                                   error);
    }
    if (error) ADD_FAILURE() << "cannot copy " << program << ": " << error.message();
    return target;
  }();
  return copy;
}

}  // namespace digitrun::e2e
