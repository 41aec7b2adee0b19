#pragma once

// The measures of a whole input, byte by byte in the plainest way, for the
// benchmarks to check what they timed: a line ends at LF, every CR is
// dropped (one before an LF belongs to the line end, a lone one joins the
// digits on either side), the input ends at its first byte 26, and a last
// line without LF counts if it holds any byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace digitrun::bench {

inline std::string ReferenceMeasures(std::string_view input) {
  std::string measures;
  std::uint64_t run = 0;
  std::uint64_t longest = 0;
  bool open = false;
  for (const char c : input) {
    if (c == '\x1A') break;
    if (c == '\n') {
      measures += std::to_string(longest > run ? longest : run);
      run = longest = 0;
      open = false;
      continue;
    }
    open = true;
    if (c == '\r') continue;
    if (c >= '0' && c <= '9') {
      ++run;
    } else {
      if (run > longest) longest = run;
      run = 0;
    }
  }
  if (open) measures += std::to_string(longest > run ? longest : run);
  return measures;
}

}  // namespace digitrun::bench
