#pragma once

#include <time.h>

namespace digitrun::bench {

// Seconds of CPU time of the calling thread: only the measured kernel's work,
// whatever else the process or the host is doing.
inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace digitrun::bench
