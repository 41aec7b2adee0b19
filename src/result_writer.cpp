/*
 * Allocates the result buffer once, uninitialised, and hands its filled part to the sink in one
 * write per flush.
 */
#include "result_writer.h"

#include <algorithm>

namespace digitrun {

// capacity_ must stay declared before buffer_, whose allocation size reads it.
ResultWriter::ResultWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink),
      capacity_(std::max(bufferSize, kMaxDigits)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_ + kSlack)) {}

IoErrorCode ResultWriter::Flush() {
  if (used_ == 0) return kNoError;
  const IoErrorCode code = sink_.Write(buffer_.get(), used_);
  if (code == kNoError) used_ = 0;
  return code;
}

}  // namespace digitrun
