#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_stream.h"
#include "format_decimal.h"
#include "io_error_code.h"
#include "scan/line_scan.h"

namespace digitrun {

// Holds the results, bare decimal digits formatted in place with nothing
// between or after them, in a buffer that reaches the sink only when full and
// on Flush.
class ResultWriter {
 public:
  // 1 MiB: on Linux a run whose results fill many such buffers (lines of a
  // few bytes) spent less time in the writes than with 256 KiB, and nothing
  // fills it before it is needed.
  static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kMaxDigits = kMaxDecimalDigits;

  explicit ResultWriter(ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);

  // Writes every held byte to the sink; after a failure they are still held.
  IoErrorCode Flush();

  // For results formatted in place: the next free byte and the free bytes
  // there. After MakeRoom, Room() is at least scan::kScanRoom.
  [[nodiscard]] std::uint8_t* Tail() { return buffer_.get() + used_; }
  [[nodiscard]] std::size_t Room() const { return capacity_ + kSlack - used_; }
  void Advance(std::size_t count) { used_ += count; }
  // Writes the held bytes out once they fill the buffer.
  IoErrorCode MakeRoom() { return used_ >= capacity_ ? Flush() : kNoError; }

 private:
  // Beyond the buffer proper, so that a scan may start on a nearly full one.
  static constexpr std::size_t kSlack = scan::kScanRoom;

  ByteSink& sink_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace digitrun
