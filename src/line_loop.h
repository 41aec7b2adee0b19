#pragma once

#include "io_error_code.h"
#include "line_reader.h"
#include "result_writer.h"

namespace digitrun {

// The line loop of a run: AtEnd before every pass, the first included, then
// room for the results, then the lines of a buffer measured and formatted in
// place. check is called with the code of each of those steps right after it
// and answers whether the loop goes on; the run's check raises instead
// (RaiseOnFailure). Returns kNoError once the input has ended, else the code
// that stopped the loop (kNoError too if the check stopped it on that). What
// the writer still holds is left to the caller.
//
// Always inlined, so that in the run each check has its own place in
// RunReport, which the failure report's code address names.
template <class Check>
[[gnu::always_inline]] inline IoErrorCode MeasureLines(LineReader& reader, ResultWriter& writer, Check&& check) {
  for (;;) {
    const bool atEnd = reader.AtEnd();
    if (!check(reader.IoResult())) return reader.IoResult();
    if (atEnd) return kNoError;
    // Writes out the results held once they fill the buffer.
    if (const IoErrorCode room = writer.MakeRoom(); !check(room)) return room;
    writer.Advance(reader.NextLines(writer.Tail(), writer.Room()));
    if (!check(reader.IoResult())) return reader.IoResult();
  }
}

// The check that stops the loop at the first failure.
inline bool GoesOn(IoErrorCode code) { return code == kNoError; }

// The loop, stopping at the first failure and returning its code.
inline IoErrorCode MeasureLines(LineReader& reader, ResultWriter& writer) {
  return MeasureLines(reader, writer, GoesOn);
}

}  // namespace digitrun
