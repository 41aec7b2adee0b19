#include "line_reader.h"

#include "format_decimal.h"

namespace digitrun {

LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : source_(source),
      // Not cleared: every byte is read into before it is looked at.
      storage_(std::make_unique_for_overwrite<std::uint8_t[]>((bufferSize > 0 ? bufferSize : 1) + kAlignment)),
      buffer_(storage_.get() + (kAlignment - reinterpret_cast<std::uintptr_t>(storage_.get()) % kAlignment)),
      capacity_(bufferSize > 0 ? bufferSize : 1) {}

bool LineReader::Fill() {
  if (endFound_) return false;
  if (next_ < filled_) return true;
  const ReadResult read = source_.Read(buffer_, capacity_);
  next_ = 0;
  filled_ = 0;
  // A pipe whose writer has closed it ends the input too: Windows fails such
  // a read with the broken-pipe code, which is taken here for every host.
  if (read.code == kBrokenPipe || (read.code == kNoError && read.count == 0)) {
    endFound_ = true;
    return false;
  }
  if (read.code != kNoError) {
    ioResult_ = read.code;
    return false;
  }
  filled_ = read.count;
  return true;
}

bool LineReader::AtEnd() {
  ioResult_ = kNoError;
  if (line_.lineOpen) return false;
  if (!Fill()) return true;
  if (buffer_[next_] == kEndOfData) {
    endFound_ = true;  // never consumed, so the end stays found
    return true;
  }
  return false;
}

std::size_t LineReader::FinishLine(std::uint8_t* out) {
  const RunLength result = line_.longestRun >= line_.currentRun ? line_.longestRun : line_.currentRun;
  line_ = scan::LineScanState{};
  return FormatDecimal(result, out);
}

std::size_t LineReader::NextLines(std::uint8_t* out, std::size_t room) {
  ioResult_ = kNoError;
  std::size_t written = 0;
  for (;;) {
    if (!Fill()) {
      if (ioResult_ != kNoError) return written;
      // The end of the file ends the line in progress. A scan that used up
      // its bytes left at least kScanRoom less one block's results of room.
      if (line_.lineOpen) written += FinishLine(out + written);
      return written;
    }
    const scan::ScanOutcome outcome =
        scan::ScanLines(buffer_ + next_, filled_ - next_, line_, out + written, room - written);
    next_ += outcome.consumed;
    written += outcome.written;
    if (outcome.endOfData) {
      endFound_ = true;  // the byte 26 stays unread, so the end stays found
      if (line_.lineOpen) written += FinishLine(out + written);
      return written;
    }
    if (next_ < filled_ || !line_.lineOpen) return written;
    // The last line goes on past the buffered bytes.
  }
}

}  // namespace digitrun
