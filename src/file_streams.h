#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "host/host.h"

namespace digitrun {

// The reader's view of a host file. A regular file is lent in place, a view
// of its pages at a time, which saves copying every byte; anything else, or
// the rest of a file once a view of it has failed or its mapped end is
// reached, is read.
class FileSource final : public ByteSource {
 public:
  // Small enough to keep memory flat, large enough that mapping costs little.
  static constexpr std::size_t kViewSize = std::size_t{4} << 20;

  explicit FileSource(const host::File& file) : file_(file) {}
  ~FileSource() override { host::Unmap(view_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  ReadResult Read(std::uint8_t* into, std::size_t capacity) override;
  [[nodiscard]] bool LentBytesFailed() const override { return host::ViewFailed(view_); }
  void ReadAgainFrom(std::size_t used) override;

 private:
  const host::File& file_;
  host::FileView view_;
  std::uint64_t offset_ = 0;  // of the next byte to serve
  bool mapping_ = true;
  bool seekNeeded_ = false;   // reading takes over from a view at offset_
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(const host::File& file) : file_(file) {}
  IoErrorCode Write(const std::uint8_t* bytes, std::size_t count) override {
    return host::Write(file_, bytes, count);
  }

 private:
  const host::File& file_;
};

}  // namespace digitrun
