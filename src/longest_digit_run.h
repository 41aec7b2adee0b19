#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace digitrun {

// Counted in 64 bits: a line streamed from a file can hold more than 2^31 - 1
// consecutive digits, and its run must not wrap.
using RunLength = std::int64_t;

constexpr bool IsDigitChar(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Measures one line that may arrive in pieces: the longest run of digit bytes
// seen so far, a run crossing two pieces counting as one.
class DigitRunMeter {
 public:
  DigitRunMeter() = default;
  // Resumes a line whose earlier pieces left these two counters.
  DigitRunMeter(RunLength currentRun, RunLength longestRun) : currentRun_(currentRun), longestRun_(longestRun) {}

  void Append(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (IsDigitChar(bytes[i])) {
        ++currentRun_;
      } else {
        if (longestRun_ < currentRun_) longestRun_ = currentRun_;
        currentRun_ = 0;
      }
    }
  }
  // Takes in the run that reaches the end of the line.
  [[nodiscard]] RunLength Result() const {
    return longestRun_ >= currentRun_ ? longestRun_ : currentRun_;
  }
  // The run in progress, and the longest that a non-digit byte has ended.
  [[nodiscard]] RunLength CurrentRun() const { return currentRun_; }
  [[nodiscard]] RunLength LongestRun() const { return longestRun_; }

 private:
  RunLength currentRun_ = 0;
  RunLength longestRun_ = 0;
};

inline RunLength LongestDigitRun(std::string_view line) {
  DigitRunMeter meter;
  meter.Append(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  return meter.Result();
}

}  // namespace digitrun
