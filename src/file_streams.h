/*
 * Adapts an open host file to the byte source and sink interfaces, forwarding each call to the
 * host and handing its error code back unchanged.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "host/host.h"

namespace digitrun {

// The reader's view of a host file: plain reads from its current position.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const host::File& file) : file_(file) {}
  ReadResult Read(std::uint8_t* into, std::size_t capacity) override {
    std::size_t count = 0;
    const IoErrorCode code = host::Read(file_, into, capacity, count);
    return {count, code};
  }

 private:
  // Held by reference, so the File must outlive this object, which never closes it.
  const host::File& file_;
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
