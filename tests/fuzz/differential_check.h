#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace digitrun::fuzz {

// Runs one fuzz input through the reader, the measure and the writer exactly
// as a run drives them, and through every scan kernel this processor has, and
// compares what comes out with the plain model.
//
// The input's first bytes set the stage, the rest is "in.txt":
//   [0]     reader buffer size: 1 + byte, or the default size for 0xFF
//   [1]     writer buffer size (the writer raises it to its minimum)
//   [2]     bits 0-2: how many read sizes follow; bit 3: a read fails;
//           bit 4: a write fails; bit 5: broken pipe instead of the end of file
//   [3]     after how many writes a write fails
//   [4..5]  where the failed read comes, as a byte offset (little endian)
//   then    the read sizes, one byte each (0 means 1 byte)
// An input too short for its header runs with the defaults and no content.
//
// Returns an empty string when everything matched, else what went wrong.
std::string CheckOneInput(const std::uint8_t* data, std::size_t size);

}  // namespace digitrun::fuzz
