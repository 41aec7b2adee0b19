/*
 * Splits a large buffer at line ends so that pooled workers scan the later parts while the caller
 * scans the first. Start picks the part starts and launches the workers, Take or Drop ends that
 * round, and Give copies out the results in buffer order. Take keeps pointers to the workers'
 * parts, not copies.
 */
#include "far_parts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace digitrun {

FarParts::FarParts(std::size_t workers)
    : workers_(workers == 0 ? 0 : std::clamp<std::size_t>(workers, 1, kMostWorkers)) {}

std::size_t FarParts::WorkersHere() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors > 1 ? processors - 1 : 1, 1, kMostWorkers);
}

std::size_t FarParts::Start(const std::uint8_t* data, std::size_t size) {
  started_ = 0;
  if (size < 2 * kLeastPart) return size;
  if (workers_ == 0) workers_ = WorkersHere();
  // The caller's near part accounts for the + 1: 1.5 MiB with three workers gives min(4, 3) = 3
  // parts, two of them far.
  const std::size_t parts = std::min(workers_ + 1, size / kLeastPart);
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t even = size / parts * part;
    const void* const lineEnd = std::memchr(data + even, '\n', std::min(kLineEndSearch, size - even));
    if (lineEnd == nullptr) continue;  // a line that long stays in the part before
    const std::size_t start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineEnd) - data) + 1;
    // Keeps the starts strictly rising and every far part non-empty, even when the line end found
    // is the buffer's last byte.
    if (start >= size || (started_ > 0 && start <= starts_[started_ - 1])) continue;
    starts_[started_++] = start;
  }
  std::size_t running = 0;
  for (std::size_t index = 0; index < started_; ++index) {
    const std::size_t end = index + 1 < started_ ? starts_[index + 1] : size;
    // Workers are made on first need and kept for later buffers; a failed allocation leaves null,
    // handled below like a failed start.
    if (pool_[index] == nullptr) {
      pool_[index] = std::unique_ptr<ScanWorker>(new (std::nothrow) ScanWorker());
    }
    if (pool_[index] == nullptr || !pool_[index]->Start(data + starts_[index], end - starts_[index])) break;
    ++running;
  }
  // Without a thread or memory for every part, the caller measures the whole
  // buffer: the parts already running are waited for and forgotten.
  if (running < started_) {
    for (std::size_t index = 0; index < running; ++index) pool_[index]->Wait();
    started_ = 0;
    return size;
  }
  return started_ > 0 ? starts_[0] : size;
}

void FarParts::Wait() {
  for (std::size_t index = 0; index < started_; ++index) pool_[index]->Wait();
}

FarParts::Taken FarParts::Take() {
  Taken taken{starts_[0], false, {}};
  takenCount_ = 0;
  left_ = 0;
  for (std::size_t index = 0; index < started_; ++index) {
    const ScanWorker::Part& part = pool_[index]->Wait();
    taken_[takenCount_++] = &part;
    left_ += part.count;
    // Overwritten by each part, so the last one taken decides the end and the open line.
    taken = {starts_[index] + part.consumed, part.endOfData, part.line};
    if (part.endOfData) break;  // the parts after it lie past the end
  }
  // Workers after an early break may still be reading the data.
  Wait();
  started_ = 0;
  giving_ = 0;
  given_ = 0;
  return taken;
}

void FarParts::Drop() {
  Wait();
  started_ = 0;
}

std::size_t FarParts::Give(std::uint8_t* out, std::size_t room) {
  std::size_t written = 0;
  // Resumes where the last call stopped: counts 5 and 3 with room 6 give 5 + 1 now and 2 next
  // time.
  while (giving_ < takenCount_ && written < room) {
    const ScanWorker::Part& part = *taken_[giving_];
    const std::size_t count = std::min(part.count - given_, room - written);
    std::copy_n(part.results + given_, count, out + written);
    written += count;
    given_ += count;
    if (given_ == part.count) {
      ++giving_;
      given_ = 0;
    }
  }
  left_ -= written;
  return written;
}

}  // namespace digitrun
