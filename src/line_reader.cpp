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
  if (split_ != 0) {
    worker_.Wait();  // its part is dropped with the rest, once it is off them
    split_ = 0;
  }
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
  if (line_.lineOpen || farLeft_ > 0) return false;
  std::uint8_t ignored = 0;
  return !Peek(ignored);
}

std::size_t LineReader::FinishLine(std::uint8_t* out) {
  const RunLength result = line_.longestRun >= line_.currentRun ? line_.longestRun : line_.currentRun;
  line_ = scan::LineScanState{};
  return FormatDecimal(result, out);
}

void LineReader::HandOff() {
  if (filled_ < kHandOffLeast) return;
  const std::size_t middle = filled_ / 2;
  const void* const lineEnd = std::memchr(data_ + middle, kLf, std::min(kLineEndSearch, filled_ - middle));
  if (lineEnd == nullptr) return;  // a line that long is left whole to this thread
  const std::size_t split = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineEnd) - data_) + 1;
  if (split < filled_ && worker_.Start(data_ + split, filled_ - split)) split_ = split;
}

void LineReader::TakeFarPart() {
  const ScanWorker::Part& part = worker_.Wait();
  next_ = split_ + part.consumed;
  line_ = part.line;
  endFound_ = part.endOfData;  // the byte 26 stays unread, so the end stays found
  farResults_ = part.results;
  farLeft_ = part.count;
  split_ = 0;
}

std::size_t LineReader::GiveFarResults(std::uint8_t* out, std::size_t room) {
  const std::size_t spare = ResultWriter::kMaxDigits + 1;
  const std::size_t count = room > spare ? std::min(farLeft_, room - spare) : 0;
  std::copy_n(farResults_, count, out);
  farResults_ += count;
  farLeft_ -= count;
  return count;
}

std::size_t LineReader::NextLines(std::uint8_t* out, std::size_t room) {
  ioResult_ = kNoError;
  std::size_t written = 0;
  for (;;) {
    if (farLeft_ > 0) {
      // The far part's results follow the near part's.
      written += GiveFarResults(out + written, room - written);
      if (farLeft_ > 0) return written;
    } else {
      if (!Fill()) {
        if (ioResult_ != kNoError) return written;
        // The end of the file ends the line in progress. A scan that used up
        // its bytes left at least kScanRoom less one block's results of room.
        if (line_.lineOpen) written += FinishLine(out + written);
        return written;
      }
      if (next_ == 0 && split_ == 0 && data_ != buffer_) HandOff();
      const std::size_t end = split_ != 0 ? split_ : filled_;
      const scan::LineScanState before = line_;
      const scan::ScanOutcome outcome =
          scan::ScanLines(data_ + next_, end - next_, line_, out + written, room - written);
      const bool nearPartDone = split_ != 0 && (outcome.endOfData || next_ + outcome.consumed == end);
      // The far part's bytes are checked with the near part's, once it is measured.
      if (nearPartDone) worker_.Wait();
      if (LentBytesFailed()) {
        line_ = before;  // those results are dropped, the bytes read again
        continue;
      }
      next_ += outcome.consumed;
      written += outcome.written;
      if (outcome.endOfData) {
        split_ = 0;  // the far part lies past the end
        endFound_ = true;  // the byte 26 stays unread, so the end stays found
        if (line_.lineOpen) written += FinishLine(out + written);
        return written;
      }
      if (nearPartDone) {
        TakeFarPart();
        continue;
      }
    }
    if (endFound_) {
      // The far part ended at a byte 26.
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
