#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_stream.h"
#include "io_error_code.h"
#include "scan/line_scan.h"

namespace digitrun {

// Divides the input into lines and measures them. A line ends at LF or CR LF;
// a CR not followed by LF is dropped; the input ends at its first byte 26
// (Ctrl-Z) or at the end of the file. Every other byte belongs to the line as
// it stands.
//
// The file is read front to back into one buffer, a buffer's worth at a time,
// and each read's bytes are measured where they lie; a line is carried from
// one read to the next as its two counters, so memory does not grow with the
// length of a line. Each call leaves an I/O error code, which the caller
// checks before using what the call gave.
class LineReader {
 public:
  // The buffer, and so every read. Sizes from 64 KiB to 1 MiB measured alike;
  // this one stays well inside a core's L2 cache and keeps memory low.
  static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 18;

  explicit LineReader(ByteSource& source, std::size_t bufferSize = kDefaultBufferSize);

  // True when no byte of input data is left and no line is in progress.
  // Consumes nothing; reads only when no unread byte is buffered.
  bool AtEnd();

  // Takes the next lines, at least one, and writes the result of each as bare
  // decimal digits at out: every line that ends in the buffered bytes, reading
  // on while the last of them runs past them, and stopping early, possibly
  // inside a line, once room falls short of scan::kScanRoom. Needs room >=
  // scan::kScanRoom; returns the bytes written. A failed read ends the call:
  // the line being read is not measured.
  std::size_t NextLines(std::uint8_t* out, std::size_t room);

  // The code left by the last AtEnd or NextLines: 0, or the failed read's code.
  [[nodiscard]] IoErrorCode IoResult() const { return ioResult_; }

 private:
  static constexpr std::uint8_t kEndOfData = 0x1A;
  static constexpr std::size_t kAlignment = 4096;

  // Makes sure an unread byte is buffered, reading once if none is. False at
  // the end of the file or on a failed read (then ioResult_ is set).
  bool Fill();
  // Writes the result of the line in progress, the input having ended.
  std::size_t FinishLine(std::uint8_t* out);

  ByteSource& source_;
  std::unique_ptr<std::uint8_t[]> storage_;
  // Page-aligned inside storage_: the system copies into an aligned buffer
  // several times faster.
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t next_ = 0;    // the first unread byte
  std::size_t filled_ = 0;  // the bytes the last read gave
  bool endFound_ = false;
  IoErrorCode ioResult_ = kNoError;
  scan::LineScanState line_;  // the line in progress
};

}  // namespace digitrun
