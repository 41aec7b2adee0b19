/*
 * Start hands a buffer to one long-lived thread by setting data_, size_ and busy_ under mutex_.
 * Run copies them, measures unlocked, then stores done_ and clears busy_, which releases Wait.
 * Both directions share changed_, so each wait checks its own condition.
 */
#include "scan_worker.h"

#include <new>
#include <system_error>

namespace digitrun {

ScanWorker::~ScanWorker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ScanWorker::Start(const std::uint8_t* data, std::size_t size) noexcept {
  try {
    // A line of n bytes, its line end included, has a result of at most n
    // digits; the rest keeps the scan's room at every step.
    if (capacity_ < size + scan::kScanRoom) {
      // Freed first, so the old and new blocks never coexist; capacity_ stays 0 if the allocation
      // throws, which makes the next Start allocate again.
      results_.reset();
      capacity_ = 0;
      results_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + scan::kScanRoom);
      capacity_ = size + scan::kScanRoom;
    }
    if (!thread_.joinable()) thread_ = std::thread(&ScanWorker::Run, this);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    data_ = data;
    size_ = size;
    busy_ = true;
  }
  changed_.notify_all();
  return true;
}

const ScanWorker::Part& ScanWorker::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return done_;
}

void ScanWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    // Tested before stopping_, so a part already started is finished before the destructor's join
    // returns.
    if (busy_) {
      const std::uint8_t* const data = data_;
      const std::size_t size = size_;
      lock.unlock();
      const Part part = Measure(data, size);
      lock.lock();
      done_ = part;
      busy_ = false;
      changed_.notify_all();
    } else {
      return;
    }
  }
}

ScanWorker::Part ScanWorker::Measure(const std::uint8_t* data, std::size_t size) {
  Part part;
  part.results = results_.get();
  while (part.consumed < size && !part.endOfData) {
    // Each call resumes where the last ended: with 40 of 100 bytes consumed, it gets data + 40 and
    // size 60.
    const scan::ScanOutcome outcome = scan::ScanLines(data + part.consumed, size - part.consumed, part.line,
                                                      results_.get() + part.count, capacity_ - part.count);
    part.consumed += outcome.consumed;
    part.count += outcome.written;
    part.endOfData = outcome.endOfData;
  }
  return part;
}

}  // namespace digitrun
