#pragma once

// Inputs of many kinds for whole runs of the program, made here from fixed
// seeds so that every run, on every host, sees the same bytes.

#include <ostream>
#include <string>
#include <vector>

namespace digitrun::e2e {

struct CorpusEntry {
  std::string name;   // letters, digits and underscores only
  std::string bytes;  // the content of "in.txt"
};

const std::vector<CorpusEntry>& E2eCorpus();

// Test output names an entry rather than dumping its bytes.
inline void PrintTo(const CorpusEntry& entry, std::ostream* out) { *out << entry.name; }

}  // namespace digitrun::e2e
