#pragma once

#include <cstdint>

#include "exceptions.h"
#include "io_error_code.h"

namespace digitrun {

// Raises the EInOutError for code, naming the caller's code address: the place
// just after the failed check.
[[noreturn, gnu::noinline]] void RaiseInOutError(IoErrorCode code);

// The test made right after every file operation.
[[gnu::always_inline]] inline void IOCheck(IoErrorCode code) {
  if (code != kNoError) [[unlikely]] RaiseInOutError(code);
}

// The code address that the calling function returns to.
[[gnu::noinline]] std::uintptr_t CallerAddress();

}  // namespace digitrun
