#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "scan/line_scan.h"

namespace digitrun {

// Measures the lines of the far part of a large buffer on a thread of its own
// while the caller measures the near part. The far part starts at a line
// start, so it needs nothing from before it; its results follow the near
// part's, and its last line, if open, goes on into the next buffer.
class ScanWorker {
 public:
  struct Part {
    const std::uint8_t* results = nullptr;  // bare decimal, as the scan writes them
    std::size_t count = 0;
    std::size_t consumed = 0;  // bytes taken; a byte 26 that ends the data never is
    bool endOfData = false;    // a byte 26 was found at data[consumed]
    scan::LineScanState line;  // the line open at the end
  };

  ScanWorker() = default;
  ~ScanWorker();
  ScanWorker(const ScanWorker&) = delete;
  ScanWorker& operator=(const ScanWorker&) = delete;

  // Starts measuring data[0, size) from a line start. False, with nothing
  // started, when no thread or room for the results could be had. Not called
  // again before Wait.
  bool Start(const std::uint8_t* data, std::size_t size) noexcept;

  // Waits until the part started last is measured, and gives its results,
  // which stay until the next Start.
  const Part& Wait();

 private:
  void Run();
  Part Measure(const std::uint8_t* data, std::size_t size);

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  Part done_;
  std::unique_ptr<std::uint8_t[]> results_;
  std::size_t capacity_ = 0;
  std::thread thread_;  // last, so that it starts with every other member made
};

}  // namespace digitrun
