/*
 * Turns a seed into a repeatable number sequence, each draw advancing the object's single state.
 */
#pragma once

#include <cstdint>

namespace digitrun::bench {

// splitmix64: small, fast and plenty for test data.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The bound is a divisor, so it must not be 0.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
  // Both ends are included: Between(3, 5) gives 3 + Next() % 3.
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) { return low + Below(high - low + 1); }

 private:
  std::uint64_t state_;
};

}  // namespace digitrun::bench
