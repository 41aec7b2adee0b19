#pragma once

// A deliberately plain, byte-at-a-time model of the input format and the
// measure, written apart from the program's code, for comparing against it.

#include <string>
#include <string_view>
#include <vector>

namespace digitrun::testing {

inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n') {
      lines.push_back(current);
      current.clear();
    } else if (data[i] == '\r') {
      if (i + 1 < data.size() && data[i + 1] == '\n') {
        lines.push_back(current);
        current.clear();
        ++i;
      }
    } else {
      current += data[i];
    }
  }
  if (!data.empty() && data.back() != '\n') lines.push_back(current);
  return lines;
}

inline long long ReferenceLongestRun(std::string_view line) {
  long long best = 0;
  long long run = 0;
  for (const char c : line) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > best) best = run;
  }
  return best;
}

// What "out.txt" must hold for the given "in.txt".
inline std::string ReferenceOutput(std::string_view bytes) {
  std::string out;
  for (const std::string& line : ReferenceLines(bytes)) out += std::to_string(ReferenceLongestRun(line));
  return out;
}

}  // namespace digitrun::testing
