#include "line_reader.h"

#include <algorithm>
#include <cstring>

#include "result_writer.h"

namespace digitrun {

LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : source_(source),
      // Not cleared: every byte is read into before it is looked at.
      storage_(std::make_unique_for_overwrite<std::uint8_t[]>((bufferSize > 0 ? bufferSize : 1) + kAlignment)),
      buffer_(storage_.get() + (kAlignment - reinterpret_cast<std::uintptr_t>(storage_.get()) % kAlignment)),
      capacity_(bufferSize > 0 ? bufferSize : 1),
      data_(buffer_) {}

bool LineReader::Fill() {
  if (endFound_) return false;
  if (next_ < filled_) return true;
  const ReadResult read = source_.Read(buffer_, capacity_);
  next_ = 0;
  filled_ = 0;
  data_ = buffer_;
  if (read.code == kBrokenPipe || (read.code == kNoError && read.count == 0)) {
    endFound_ = true;
    return false;
  }
  if (read.code != kNoError) {
    ioResult_ = read.code;
    return false;
  }
  data_ = read.bytes != nullptr ? read.bytes : buffer_;
  filled_ = read.bytes != nullptr || read.count < capacity_ ? read.count : capacity_;
  return true;
}

bool LineReader::LentBytesFailed() {
  if (data_ == buffer_ || !source_.LentBytesFailed()) return false;
  far_.Drop();  // once the workers are off the bytes
  source_.ReadAgainFrom(next_);
  data_ = buffer_;
  next_ = 0;
  filled_ = 0;
  return true;
}

bool LineReader::Peek(std::uint8_t& byte) {
  do {
    if (!Fill()) return false;
    byte = data_[next_];
  } while (LentBytesFailed());
  if (byte == kEndOfData) {
    endFound_ = true;
    return false;
  }
  return true;
}

bool LineReader::AtEnd() {
  ioResult_ = kNoError;
  if (line_.lineOpen || far_.Left() > 0) return false;
  std::uint8_t ignored = 0;
  return !Peek(ignored);
}

std::size_t LineReader::FinishLine(std::uint8_t* out) {
  const RunLength result = line_.longestRun >= line_.currentRun ? line_.longestRun : line_.currentRun;
  line_ = scan::LineScanState{};
  return FormatDecimal(result, out);
}

void LineReader::TakeFarParts() {
  const FarParts::Taken taken = far_.Take();
  next_ = taken.end;
  line_ = taken.line;
  endFound_ = taken.endOfData;  // the byte 26 stays unread, so the end stays found
}

std::size_t LineReader::NextLines(std::uint8_t* out, std::size_t room) {
  ioResult_ = kNoError;
  std::size_t written = 0;
  for (;;) {
    if (far_.Left() > 0) {
      // The far parts' results follow the near part's, with room kept for
      // one more result.
      const std::size_t spare = ResultWriter::kMaxDigits + 1;
      written += far_.Give(out + written, room - written > spare ? room - written - spare : 0);
      if (far_.Left() > 0) return written;
    } else {
      if (!Fill()) {
        if (ioResult_ != kNoError) return written;
        // The end of the file ends the line in progress. A scan that used up
        // its bytes left at least kScanRoom less one block's results of room.
        if (line_.lineOpen) written += FinishLine(out + written);
        return written;
      }
      if (next_ == 0 && !far_.Started() && data_ != buffer_) nearEnd_ = far_.Start(data_, filled_);
      const std::size_t end = far_.Started() ? nearEnd_ : filled_;
      const scan::LineScanState before = line_;
      const scan::ScanOutcome outcome =
          scan::ScanLines(data_ + next_, end - next_, line_, out + written, room - written);
      const bool nearPartDone = far_.Started() && (outcome.endOfData || next_ + outcome.consumed == end);
      // The far parts' bytes are checked with the near part's, once it is measured.
      if (nearPartDone) far_.Wait();
      if (LentBytesFailed()) {
        line_ = before;  // those results are dropped, the bytes read again
        continue;
      }
      next_ += outcome.consumed;
      written += outcome.written;
      if (outcome.endOfData) {
        far_.Drop();  // the far parts lie past the end
        endFound_ = true;  // the byte 26 stays unread, so the end stays found
        if (line_.lineOpen) written += FinishLine(out + written);
        return written;
      }
      if (nearPartDone) {
        TakeFarParts();
        continue;
      }
    }
    if (endFound_) {
      // A far part ended at a byte 26.
      if (line_.lineOpen) written += FinishLine(out + written);
      return written;
    }
    if (next_ < filled_ || !line_.lineOpen) return written;
    // The last line goes on past the buffered bytes.
  }
}

namespace {
struct StringSink {
  std::string text;
  void Append(const std::uint8_t* bytes, std::size_t count) {
    text.append(reinterpret_cast<const char*>(bytes), count);
  }
};
}  // namespace

std::string LineReader::NextLine() {
  StringSink sink;
  NextLine(sink);
  return std::move(sink.text);
}

}  // namespace digitrun
