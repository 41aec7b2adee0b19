#pragma once

// One build's kernels as the grid driver (grid_kernels.cpp) sees them, in
// plain types only: bench/side_by_side.sh links two builds of the kernels,
// each compiled under its own name for the project's namespace, into one
// driver, so no name here may be spelled as that namespace.

#include <cstddef>
#include <string>

namespace digitrun_bench {

struct KernelSide {
  static constexpr std::size_t kMost = 16;
  std::size_t count = 0;
  const char* names[kMost] = {};
  // Scans text as the program does after each read, a reader's buffer at a
  // time into a page-aligned buffer, the line carried over, results into a
  // buffer of the writer's size. Returns the CPU seconds of the kernel's
  // calls alone; appends the measures to keep if given.
  double (*scan)(std::size_t kernel, const std::string& text, std::string* keep) = nullptr;
};

}  // namespace digitrun_bench

extern "C" digitrun_bench::KernelSide digitrun_side_a();
extern "C" digitrun_bench::KernelSide digitrun_side_b();
