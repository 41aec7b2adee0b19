/*
 * Produces decimal text by peeling digits off the low end, then reversing them.
 */
#include "format_decimal.h"

#include <algorithm>

namespace digitrun {

std::size_t FormatDecimal(RunLength value, std::uint8_t* out) {
  std::uint8_t reversed[kMaxDecimalDigits];
  auto rest = static_cast<std::uint64_t>(value);
  std::size_t count = 0;
  // Runs at least once, so 0 gives "0".
  do {
    reversed[count++] = static_cast<std::uint8_t>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  std::reverse_copy(reversed, reversed + count, out);
  return count;
}

}  // namespace digitrun
