#include "line_reader.h"

namespace digitrun {

LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : source_(source),
      buffer_(std::make_unique<std::uint8_t[]>(bufferSize > 0 ? bufferSize : 1)),
      capacity_(bufferSize > 0 ? bufferSize : 1) {}

bool LineReader::Fill() {
  if (endFound_) return false;
  if (next_ < filled_) return true;
  const ReadResult read = source_.Read(buffer_.get(), capacity_);
  next_ = 0;
  filled_ = 0;
  if (read.code == kBrokenPipe || (read.code == kNoError && read.count == 0)) {
    endFound_ = true;
    return false;
  }
  if (read.code != kNoError) {
    ioResult_ = read.code;
    return false;
  }
  filled_ = read.count < capacity_ ? read.count : capacity_;
  return true;
}

bool LineReader::Peek(std::uint8_t& byte) {
  if (!Fill()) return false;
  if (buffer_[next_] == kEndOfData) {
    endFound_ = true;
    return false;
  }
  byte = buffer_[next_];
  return true;
}

bool LineReader::AtEnd() {
  ioResult_ = kNoError;
  std::uint8_t ignored = 0;
  return !Peek(ignored);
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
