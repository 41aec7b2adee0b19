#include "file_streams.h"

namespace digitrun {

ReadResult FileSource::Read(std::uint8_t* into, std::size_t capacity) {
  if (mapping_) {
    host::Unmap(view_);
    // What fits the caller's buffer is read: one read costs less than a
    // mapping, its bus-error handler and its unmapping.
    if (host::MapView(file_, offset_, kViewSize, capacity, view_) == kNoError && view_.size > 0) {
      offset_ += view_.size;
      return {view_.size, kNoError, view_.bytes};
    }
    // Not mappable, or no more left than fits the buffer: read on from
    // here, which also takes whatever was added to the file meanwhile.
    mapping_ = false;
    seekNeeded_ = offset_ > 0;
  }
  if (seekNeeded_) {
    if (const IoErrorCode code = host::Seek(file_, offset_); code != kNoError) return {0, code};
    seekNeeded_ = false;
  }
  std::size_t count = 0;
  const IoErrorCode code = host::Read(file_, into, capacity, count);
  return {count, code};
}

void FileSource::ReadAgainFrom(std::size_t used) {
  offset_ = offset_ - view_.size + used;
  host::Unmap(view_);
  mapping_ = false;
  seekNeeded_ = true;
}

}  // namespace digitrun
