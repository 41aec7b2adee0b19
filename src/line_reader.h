#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "byte_stream.h"
#include "io_error_code.h"
#include "scan/line_scan.h"
#include "far_parts.h"

namespace digitrun {

// Divides the input into lines. A line ends at LF or CR LF; a CR not followed
// by LF is dropped; the input ends at its first byte 26 (Ctrl-Z) or at the end
// of the file. Every other byte belongs to the line as it stands.
//
// A line is handed on in pieces as the buffer holds them, so memory does not
// grow with the length of a line. Each call leaves an I/O error code, which the
// caller checks before using what the call gave.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 18;

  explicit LineReader(ByteSource& source, std::size_t bufferSize = kDefaultBufferSize);

  // True when no byte of input data is left, no line is in progress and no
  // result is held. Consumes nothing.
  bool AtEnd();

  // Takes the next lines, at least one, and writes the result of each as bare
  // decimal digits at out: every line that ends in the buffered bytes, reading
  // on while the last of them runs past them, and stopping early, possibly
  // inside a line, once room falls short of scan::kScanRoom. Needs room >=
  // scan::kScanRoom; returns the bytes written. A failed read ends the call:
  // the line being read is not measured. Not mixed with NextLine on one reader.
  std::size_t NextLines(std::uint8_t* out, std::size_t room);

  // Hands the next line's bytes to sink.Append(bytes, count), possibly in
  // several pieces, and consumes its line end.
  template <class Sink>
  void NextLine(Sink& sink);

  // The next line as one string.
  std::string NextLine();

  // The code left by the last AtEnd or NextLine: 0, or the failed read's code.
  [[nodiscard]] IoErrorCode IoResult() const { return ioResult_; }

 private:
  static constexpr std::uint8_t kLf = 0x0A;
  static constexpr std::uint8_t kCr = 0x0D;
  static constexpr std::uint8_t kEndOfData = 0x1A;
  static constexpr std::size_t kAlignment = 4096;

  // Makes sure an unread byte is buffered, reading once if none is. False at
  // the end of the file or on a failed read (then ioResult_ is set).
  bool Fill();
  // After a use of the buffered bytes: true if they were lent and failed
  // meanwhile; then the bytes from next_ on are to be read again.
  bool LentBytesFailed();
  // Peeks at the next byte of input data: false at its end or on a failure.
  bool Peek(std::uint8_t& byte);
  // Writes the result of the line in progress, the input having ended.
  std::size_t FinishLine(std::uint8_t* out);
  // Takes the far parts' measures, once the near part is done.
  void TakeFarParts();

  ByteSource& source_;
  std::unique_ptr<std::uint8_t[]> storage_;
  // Page-aligned inside storage_: the system copies into an aligned buffer
  // several times faster.
  std::uint8_t* buffer_;
  std::size_t capacity_;
  // The buffered bytes: at buffer_, or lent by the source.
  const std::uint8_t* data_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool endFound_ = false;
  IoErrorCode ioResult_ = kNoError;
  scan::LineScanState line_;  // NextLines' line in progress
  // Lent bytes are measured in parts at once, the far ones by other threads;
  // nearEnd_ is where the near part ends.
  FarParts far_;
  std::size_t nearEnd_ = 0;
};

template <class Sink>
void LineReader::NextLine(Sink& sink) {
  ioResult_ = kNoError;
  for (;;) {
    if (!Fill()) return;
    const std::uint8_t* const data = data_;
    const bool lent = data != buffer_;
    // Lent bytes are copied, a buffer at a time, and checked before the sink
    // sees them.
    const std::size_t end = lent && filled_ - next_ > capacity_ ? next_ + capacity_ : filled_;
    std::size_t stop = next_;
    while (stop < end && data[stop] != kLf && data[stop] != kCr && data[stop] != kEndOfData) {
      ++stop;
    }
    const std::uint8_t special = stop < end ? data[stop] : 0;
    const std::uint8_t* piece = data + next_;
    if (lent) {
      std::copy(data + next_, data + stop, buffer_);
      piece = buffer_;
      if (LentBytesFailed()) continue;
    }
    if (stop > next_) sink.Append(piece, stop - next_);
    next_ = stop;
    if (stop == end) continue;
    if (special == kEndOfData) {
      endFound_ = true;  // never consumed, so the end stays found
      return;
    }
    ++next_;
    if (special == kLf) return;
    // A CR: the peek may refill, so a CR LF split between two reads is found.
    std::uint8_t after = 0;
    if (Peek(after) && after == kLf) {
      ++next_;
      return;
    }
    if (ioResult_ != kNoError) return;
    // A lone CR is dropped and the line goes on with the byte after it.
  }
}

}  // namespace digitrun
