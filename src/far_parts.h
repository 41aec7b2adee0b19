#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "scan/line_scan.h"
#include "scan_worker.h"

namespace digitrun {

// The far parts of a large buffer of lines, measured by worker threads while
// the caller measures the near part, and then their results in order. Each
// far part starts at a line start, so it needs nothing from before it; only
// the last one's open line goes on past the buffer.
class FarParts {
 public:
  static constexpr std::size_t kMostWorkers = 3;
  // A part is never shorter than this.
  static constexpr std::size_t kLeastPart = std::size_t{1} << 19;
  // How far past an even division a line end is looked for to part at.
  static constexpr std::size_t kLineEndSearch = std::size_t{1} << 16;

  // workers: how many threads take far parts, 1 to kMostWorkers; 0 for
  // WorkersHere(), asked only once a buffer is large enough to part, so that
  // a small input costs nothing of it.
  explicit FarParts(std::size_t workers = 0);

  // One less than the processors there are, within those bounds.
  static std::size_t WorkersHere();

  // Parts data[0, size) at line ends and starts a worker on every far part.
  // Returns where the near part ends: size when no far part was started.
  std::size_t Start(const std::uint8_t* data, std::size_t size);

  // Whether far parts were started and neither taken nor dropped.
  [[nodiscard]] bool Started() const { return started_ > 0; }

  // Waits until every worker is off the bytes.
  void Wait();

  struct Taken {
    std::size_t end;         // offset in the data where what was taken ends
    bool endOfData;          // a byte 26 lies there
    scan::LineScanState line;  // the line open at end
  };
  // Once the near part is measured and the bytes checked: takes the far
  // parts in order, up to the first that met a byte 26, and holds their
  // results to be given.
  Taken Take();

  // Forgets the far parts: a failure or a byte 26 came before them.
  void Drop();

  // Results taken and not yet given out.
  [[nodiscard]] std::size_t Left() const { return left_; }
  // Copies up to room of them to out; returns how many.
  std::size_t Give(std::uint8_t* out, std::size_t room);

 private:
  std::size_t workers_;
  std::array<std::unique_ptr<ScanWorker>, kMostWorkers> pool_{};
  std::array<std::size_t, kMostWorkers> starts_{};
  std::size_t started_ = 0;
  // What Take holds to give: its parts' results, in order.
  std::array<const ScanWorker::Part*, kMostWorkers> taken_{};
  std::size_t takenCount_ = 0;
  std::size_t giving_ = 0;  // the part being given, and how far
  std::size_t given_ = 0;
  std::size_t left_ = 0;
};

}  // namespace digitrun
