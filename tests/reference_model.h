#pragma once

// A deliberately plain, byte-at-a-time model of the input format and the
// measure, written apart from the program's code, for comparing against it.
// The tests and the benchmarks both check against it.

#include <string>
#include <string_view>
#include <vector>

namespace digitrun::testing {

// Calls take(line) for every line of bytes, in order, without its line end:
// the input ends at its first byte 26, a line ends at LF or CR LF, a lone CR
// is dropped, and a last line without LF counts if the input does not end
// in LF.
template <class Take>
void ForEachReferenceLine(std::string_view bytes, Take take) {
  const std::string_view data = bytes.substr(0, bytes.find('\x1A'));
  std::string current;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n') {
      take(current);
      current.clear();
    } else if (data[i] == '\r') {
      if (i + 1 < data.size() && data[i + 1] == '\n') {
        take(current);
        current.clear();
        ++i;
      }
    } else {
      current += data[i];
    }
  }
  if (!data.empty() && data.back() != '\n') take(current);
}

inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  ForEachReferenceLine(bytes, [&](const std::string& line) { lines.push_back(line); });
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

// What "out.txt" must hold for the given "in.txt". Line by line, so that an
// input of millions of lines needs no more than its output.
inline std::string ReferenceOutput(std::string_view bytes) {
  std::string out;
  ForEachReferenceLine(bytes, [&](const std::string& line) { out += std::to_string(ReferenceLongestRun(line)); });
  return out;
}

}  // namespace digitrun::testing
