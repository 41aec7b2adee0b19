#pragma once

// In-memory sources and sinks for driving the reader and the writer in tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"

namespace digitrun::testing {

// Serves bytes in reads of the given sizes in turn (the last size repeating),
// never more than the reader asks for; fails with failCode once failAt bytes
// have been served, if failAt is set.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::vector<std::size_t> readSizes = {},
                        std::size_t failAt = std::string::npos, IoErrorCode failCode = 0)
      : bytes_(std::move(bytes)), readSizes_(std::move(readSizes)), failAt_(failAt), failCode_(failCode) {}

  ReadResult Read(std::uint8_t* into, std::size_t capacity) override {
    ++reads_;
    if (position_ >= failAt_) return {0, failCode_};
    std::size_t want = capacity;
    if (!readSizes_.empty()) {
      want = std::min(want, readSizes_[std::min(nextSize_, readSizes_.size() - 1)]);
      ++nextSize_;
    }
    std::size_t count = std::min(want, bytes_.size() - position_);
    count = std::min(count, failAt_ - position_);
    std::copy_n(bytes_.data() + position_, count, into);
    position_ += count;
    return {count, 0};
  }

  [[nodiscard]] std::size_t Position() const { return position_; }
  [[nodiscard]] std::size_t Reads() const { return reads_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> readSizes_;
  std::size_t failAt_;
  IoErrorCode failCode_;
  std::size_t position_ = 0;
  std::size_t nextSize_ = 0;
  std::size_t reads_ = 0;
};

// Collects what is written; refuses writes once failAfterWrites have been taken.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::size_t failAfterWrites = SIZE_MAX, IoErrorCode failCode = 112)
      : failAfterWrites_(failAfterWrites), failCode_(failCode) {}

  IoErrorCode Write(const std::uint8_t* bytes, std::size_t count) override {
    if (writes_ >= failAfterWrites_) return failCode_;
    ++writes_;
    text.append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  }

  std::string text;
  [[nodiscard]] std::size_t Writes() const { return writes_; }

 private:
  std::size_t failAfterWrites_;
  IoErrorCode failCode_;
  std::size_t writes_ = 0;
};

}  // namespace digitrun::testing
