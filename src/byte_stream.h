#pragma once

#include <cstddef>
#include <cstdint>

#include "io_error_code.h"

namespace digitrun {

struct ReadResult {
  std::size_t count;  // bytes read; 0 with code 0 is the end of the file
  IoErrorCode code;
  // Where the bytes are when the source lends them in place (the file's own
  // pages), valid until the next Read; nullptr when they were read to into.
  const std::uint8_t* bytes = nullptr;
};

// Where the line reader takes its bytes from: an open file, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to capacity bytes (capacity > 0) from the current position, or
  // lends the next bytes in place, then possibly more than capacity.
  virtual ReadResult Read(std::uint8_t* into, std::size_t capacity) = 0;
  // Asked after each use of lent bytes: whether any of them failed under the
  // reader (the file was cut short by someone else, or the disk could not
  // give a page). Only asks.
  [[nodiscard]] virtual bool LentBytesFailed() const { return false; }
  // After such a failure, what the reader made of the lent bytes from offset
  // used on is discarded: the next Read serves them again, read from the file.
  virtual void ReadAgainFrom(std::size_t used) { (void)used; }
};

// Where the results go: an open file, or memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all count bytes, or fails with a code.
  virtual IoErrorCode Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace digitrun
