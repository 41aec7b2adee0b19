/*
 * Throws I/O codes as exceptions and reads return addresses.
 */
#include "io_check.h"

namespace digitrun {

void RaiseInOutError(IoErrorCode code) {
  // Level 0 means this function's own return address, hence no inlining.
  throw EInOutError(code, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

std::uintptr_t CallerAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)); }

}  // namespace digitrun
