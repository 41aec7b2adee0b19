#include <cstring>

#include "format_decimal.h"
#include "longest_digit_run.h"
#include "scan/line_scan.h"

namespace digitrun::scan {

namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kEndOfData = 0x1A;
// As many bytes a step as a vector kernel takes, so that the room rule is theirs.
constexpr std::size_t kStep = 64;

const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t byte) {
  const void* const found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
}

// Measures bytes[0, count), which hold no byte 26: the text between two CRs
// or LFs goes to the meter as one piece. A CR never reaches it: a lone one is
// dropped, so the digits on either side join, and one before an LF belongs to
// the line end.
std::uint8_t* MeasureBytes(const std::uint8_t* bytes, std::size_t count, LineScanState& state, std::uint8_t* out) {
  DigitRunMeter meter(state.currentRun, state.longestRun);
  const std::uint8_t* const end = bytes + count;
  const std::uint8_t* at = bytes;
  while (at < end) {
    const std::uint8_t* const lineEnd = Find(at, end, kLf);
    if (lineEnd > at) state.lineOpen = true;
    for (const std::uint8_t* piece = at; piece < lineEnd;) {
      const std::uint8_t* const cr = Find(piece, lineEnd, kCr);
      meter.Append(piece, static_cast<std::size_t>(cr - piece));
      if (cr == lineEnd) break;
      piece = cr + 1;
    }
    if (lineEnd == end) break;
    out += FormatDecimal(meter.Result(), out);
    meter = DigitRunMeter{};
    state.lineOpen = false;
    at = lineEnd + 1;
  }
  state.currentRun = meter.CurrentRun();
  state.longestRun = meter.LongestRun();
  return out;
}

}  // namespace

ScanOutcome ScanLinesScalar(const std::uint8_t* data, std::size_t size, LineScanState& state,
                            std::uint8_t* out, std::size_t room) {
  std::uint8_t* const first = out;
  std::uint8_t* const limit = out + room;
  std::size_t position = 0;
  while (position < size && static_cast<std::size_t>(limit - out) >= kScanRoom) {
    const std::size_t count = size - position < kStep ? size - position : kStep;
    const std::uint8_t* const step = data + position;
    const std::uint8_t* const stop = Find(step, step + count, kEndOfData);
    out = MeasureBytes(step, static_cast<std::size_t>(stop - step), state, out);
    if (stop != step + count) {
      return {static_cast<std::size_t>(stop - data), static_cast<std::size_t>(out - first), true};
    }
    position += count;
  }
  return {position, static_cast<std::size_t>(out - first), false};
}

}  // namespace digitrun::scan
