#pragma once

// The modes of the vector kernels' one loop of blocks (ScanBlocks in
// vector_scan.h) and the one rule that picks the next mode: each mode is a
// loop that takes blocks while its measure does, and says how it stopped.
// docs/architecture.md draws them. Internal linkage, as in block_measure.h.

#include <cstddef>
#include <cstdint>

#include "scan/isa_namespace.h"
#include "scan/line_scan.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

enum class Mode : std::uint8_t {
  Tiny,         // runs of at most 3 (short_runs.h)
  Short,        // runs of at most 7 (short_runs.h)
  Nested,       // any runs, by their marks (nested_runs.h)
  NestedUpTo8,  // AVX-512: runs of at most 8
  NestedAll,    // AVX-512: any runs
  LongLine,     // blocks without LF, CR or byte 26 (open_line.h)
  OneBlock,     // the general path: any piece of 1 to 64 bytes (block_measure.h)
  End,
};

// How a mode stopped.
enum class Outcome : std::uint8_t {
  Refused,   // at a block that its measure does not take, or out of whole blocks or of room
  Again,     // its blocks showed that the cheaper mode before it would take the next ones
  LongLine,  // inside a line that has gone on for a while without LF or CR
  Taken,     // the long-line loop or the general path took what it takes
  End,       // the general path met a byte 26, the end of the data or of the room
};

// A kernel's measures of whole blocks, cheapest first.
struct Ladder {
  Mode cheap;
  Mode middle;
  Mode dear;
};

// Where a scan starts, and goes on after the long-line loop and the general
// path: a line that brings a run longer than the cheaper two measures take
// (longRun) would be refused by them at once.
constexpr Mode Start(const Ladder& modes, bool longRun) { return longRun ? modes.dear : modes.cheap; }

// The mode after mode, which stopped with outcome; longRun as in Start.
constexpr Mode Next(const Ladder& modes, Mode mode, Outcome outcome, bool longRun) {
  switch (outcome) {
    case Outcome::Refused:
      if (mode == modes.dear) return Mode::OneBlock;
      return (mode == modes.middle || longRun) ? modes.dear : modes.middle;
    case Outcome::Again:
      return mode == modes.dear ? modes.middle : modes.cheap;
    case Outcome::LongLine:
      return Mode::LongLine;
    case Outcome::Taken:
      return Start(modes, longRun);
    case Outcome::End:
      break;
  }
  return Mode::End;
}

// A mode's loop takes whole blocks from position on, leaves position at the
// first block not taken, and says how it stopped.
using ModeLoop = Outcome (*)(const std::uint8_t* data, std::size_t& position, std::size_t size, LineScanState& state,
                             std::uint8_t*& out, const std::uint8_t* limit);

// A kernel's table: its three measures, each a mode and its loop.
template <Mode CheapMode, ModeLoop Cheap, Mode MiddleMode, ModeLoop Middle, Mode DearMode, ModeLoop Dear>
struct ModeTable {
  static constexpr Ladder kLadder{CheapMode, MiddleMode, DearMode};
  static Outcome Scan(Mode mode, const std::uint8_t* data, std::size_t& position, std::size_t size,
                      LineScanState& state, std::uint8_t*& out, const std::uint8_t* limit) {
    if (mode == CheapMode) return Cheap(data, position, size, state, out, limit);
    if (mode == MiddleMode) return Middle(data, position, size, state, out, limit);
    return Dear(data, position, size, state, out, limit);
  }
};

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
