#pragma once

#include <cstddef>
#include <cstdint>

#include "io_error_code.h"

namespace digitrun {

struct ReadResult {
  std::size_t count;  // bytes read; 0 with code 0 is the end of the file
  IoErrorCode code;
};

// Where the line reader takes its bytes from: an open file, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to capacity bytes (capacity > 0) from the current position into into.
  virtual ReadResult Read(std::uint8_t* into, std::size_t capacity) = 0;
};

// Where the results go: an open file, or memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all count bytes, or fails with a code.
  virtual IoErrorCode Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace digitrun
