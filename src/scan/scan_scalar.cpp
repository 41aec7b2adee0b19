#include <cstring>

#include "scan/block_measure.h"
#include "scan/line_scan.h"

namespace digitrun::scan {

ScanOutcome ScanLinesScalar(const std::uint8_t* data, std::size_t size, LineScanState& state,
                            std::uint8_t* out, std::size_t room) {
  std::uint8_t* const first = out;
  std::uint8_t* const limit = out + room;
  std::size_t position = 0;
  // In steps of 64 bytes, so that the room rule is the vector kernels' own.
  while (position < size && static_cast<std::size_t>(limit - out) >= kScanRoom) {
    std::size_t count = size - position < 64 ? size - position : 64;
    const void* const stop = std::memchr(data + position, 0x1A, count);
    if (stop != nullptr) {
      count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - (data + position));
      out = ScanBytes(data + position, count, state, out);
      return {position + count, static_cast<std::size_t>(out - first), true};
    }
    out = ScanBytes(data + position, count, state, out);
    position += count;
  }
  return {position, static_cast<std::size_t>(out - first), false};
}

}  // namespace digitrun::scan
