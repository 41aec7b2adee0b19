#pragma once

// Feeds bytes to a kernel in the pieces that reads would give, as the reader
// does, and keeps everything that a comparison needs.

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "result_writer.h"
#include "scan/line_scan.h"

namespace digitrun::testing {

struct ScanRecord {
  std::string output;                  // every result, the open line's at the end
  // After each piece, as what decides the results to come: the longest run
  // so far, counting the one in progress, and the run in progress.
  std::vector<scan::LineScanState> states;
  std::size_t consumed = 0;
  bool endOfData = false;
};

// Scans bytes split at the given cuts (ascending), each piece copied so that
// it starts offset bytes past a 64-byte boundary, with room bytes of output
// room per call (at least kScanRoom).
inline ScanRecord Scan(scan::ScanKernel kernel, const std::string& bytes, const std::vector<std::size_t>& cuts,
                       std::size_t offset, std::size_t room = 4096) {
  ScanRecord record;
  scan::LineScanState state;
  std::vector<std::uint8_t> out(room);
  std::size_t begin = 0;
  for (std::size_t piece = 0; piece <= cuts.size() && !record.endOfData; ++piece) {
    const std::size_t end = piece < cuts.size() ? cuts[piece] : bytes.size();
    const std::size_t size = end - begin;
    // The piece starts offset bytes past a 64-byte boundary and ends where
    // its allocation does, so that a read past it is caught under ASan.
    const std::size_t allocation = offset + size + (size == 0 ? 1 : 0);
    auto* const storage = static_cast<std::uint8_t*>(::operator new[](allocation, std::align_val_t{64}));
    std::uint8_t* const data = storage + allocation - size;
    std::memcpy(data, bytes.data() + begin, size);
    std::size_t taken = 0;
    while (taken < size) {
      const scan::ScanOutcome outcome = kernel(data + taken, size - taken, state, out.data(), room);
      record.output.append(reinterpret_cast<const char*>(out.data()), outcome.written);
      taken += outcome.consumed;
      if (outcome.endOfData) {
        record.endOfData = true;
        break;
      }
    }
    ::operator delete[](storage, std::align_val_t{64});
    record.consumed += taken;
    record.states.push_back({state.currentRun, state.longestRun >= state.currentRun ? state.longestRun : state.currentRun,
                             state.lineOpen});
    begin = end;
  }
  if (state.lineOpen) {
    std::uint8_t digits[ResultWriter::kMaxDigits];
    const RunLength result = state.longestRun >= state.currentRun ? state.longestRun : state.currentRun;
    record.output.append(reinterpret_cast<const char*>(digits), FormatDecimal(result, digits));
  }
  return record;
}

}  // namespace digitrun::testing
