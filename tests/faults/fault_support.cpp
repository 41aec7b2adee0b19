/*
 * Prepares files and preload settings for a run and judges what the run left behind. The two Ended
 * checks accept a result only if status, signal, time limit and both streams all fit, and
 * otherwise put Describe's account into the failure message. IsOutputOfSomeLeadingPart recomputes
 * the longest digit run of each line, to decide whether an output could come from a file cut off
 * at some byte.
 */
#include "fault_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "inputs.h"
#include "reference_model.h"

namespace digitrun::faults {

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a failed write to light; left to the destructor, it would pass unnoticed.
  if (!stream.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  // Opening at the end lets tellg give the size. An empty file yields an empty string, which
  // differs from the no-value result for one that cannot be opened.
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(stream.tellg()), '\0');
  stream.seekg(0);
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string MakeInput(std::size_t bytes, std::uint32_t seed, std::size_t maxLine, bool plainLineEnds) {
  return inputs::MakeInput(bytes, seed, maxLine, plainLineEnds);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Results stand in out with no separator. For content "12a\n345", the first line gives "2" and the
// beginnings of the second give "1", "2" and "3", so "2", "21" and "23" are accepted and "24" is
// not. An empty out matches at once, as the output of an empty leading part.
bool IsOutputOfSomeLeadingPart(std::string_view content, std::string_view out) {
  // A leading part is some whole lines and then possibly part of the next: out
  // must be the results of the whole lines and then, if anything is left, the
  // result of one nonempty beginning of the next line.
  std::size_t lineStart = 0;
  std::size_t matched = 0;  // bytes of out given by the whole lines so far
  for (;;) {
    if (matched == out.size()) return true;
    const std::size_t lineEnd = std::min(content.find('\n', lineStart), content.size());
    // Every nonempty beginning of this line, growing one byte at a time.
    const std::string_view rest = out.substr(matched);
    long long run = 0;
    long long best = 0;
    for (std::size_t at = lineStart; at < lineEnd; ++at) {
      run = (content[at] >= '0' && content[at] <= '9') ? run + 1 : 0;
      best = std::max(best, run);
      // The beginning must account for everything left of out, since nothing can follow a line
      // that was cut off.
      if (std::to_string(best) == rest) return true;
    }
    // Without an LF this is the last line, and its full length was already tried above as its
    // longest beginning.
    if (lineEnd >= content.size()) return false;
    // An empty line that has its LF counts as whole and gives "0".
    const std::string whole = std::to_string(best);
    if (!StartsWith(rest, whole)) return false;
    matched += whole.size();
    lineStart = lineEnd + 1;
  }
}

Environment ShimEnvironment(Environment settings) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string options = sanitizer != nullptr ? sanitizer : "";
  // Options already set are kept and the new one is joined with a colon: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  options += options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  settings.emplace_back("LD_PRELOAD", DIGITRUN_FAULT_SHIM);
  settings.emplace_back("ASAN_OPTIONS", options);
  return settings;
}

Environment MemoryShimEnvironment(Environment settings) {
  settings.emplace_back("LD_PRELOAD", DIGITRUN_MEMORY_SHIM);
  return settings;
}

std::string Describe(const RunResult& outcome) {
  std::string text = "exit status " + std::to_string(outcome.exitStatus) + ", signal " +
                     std::to_string(outcome.signal) + (outcome.timedOut ? ", timed out" : "");
  if (!outcome.standardOutput.empty()) text += ", stdout \"" + outcome.standardOutput + "\"";
  if (!outcome.standardError.empty()) text += ", stderr \"" + outcome.standardError + "\"";
  return text;
}

namespace {

// "Application Error", then the report's text with any eight uppercase
// hexadecimal digits for the code offset.
bool IsReport(std::string_view text, std::string_view className, std::string_view module,
              std::string_view message) {
  const std::string head = "Application Error\r\nException " + std::string(className) + " in module " +
                           std::string(module) + " at ";
  const std::string tail = ".\r\n" + std::string(message) + "\r\n";
  // The exact length is checked first, so the eight digits and the tail can be cut out without
  // running past the end, and extra text before or after the report is refused. For "Disk full."
  // the tail is 15 bytes long.
  if (text.size() != head.size() + 8 + tail.size() || !StartsWith(text, head)) return false;
  const std::string_view offset = text.substr(head.size(), 8);
  return offset.find_first_not_of("0123456789ABCDEF") == std::string_view::npos &&
         text.substr(head.size() + 8) == tail;
}

}  // namespace

::testing::AssertionResult EndedWithReport(const RunResult& outcome, std::string_view className,
                                           std::string_view message) {
  const std::string module = e2e::ProgramModuleName();
  const bool reported = IsReport(outcome.standardError, className, module, message);
  // The signal and the time limit are checked besides the status, so a run that had to be killed
  // does not pass, whatever it had reported by then.
  if (outcome.exitStatus == 1 && outcome.signal == 0 && !outcome.timedOut && reported &&
      outcome.standardOutput.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected status 1 and the report \"" << message << "\"; got "
                                       << Describe(outcome);
}

::testing::AssertionResult EndedCleanly(const RunResult& outcome) {
  if (outcome.exitStatus == 0 && outcome.signal == 0 && !outcome.timedOut && outcome.standardError.empty() &&
      outcome.standardOutput.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected status 0 and no output; got " << Describe(outcome);
}

}  // namespace digitrun::faults
