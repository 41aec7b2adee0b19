#pragma once

#include <cstddef>
#include <cstdint>

#include "longest_digit_run.h"

namespace digitrun {

// The longest decimal text of a non-negative RunLength.
inline constexpr std::size_t kMaxDecimalDigits = 19;

// Writes the decimal digits of value (non-negative) to out, most significant
// first, and returns how many there are. Defined out of line: a copy built
// into a vector kernel's file must never stand in for the one others call.
std::size_t FormatDecimal(RunLength value, std::uint8_t* out);

}  // namespace digitrun
