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

// IOCheck as the check of a loop that asks whether it may go on: it always
// may, as a failure has raised.
struct RaiseOnFailure {
  [[gnu::always_inline]] bool operator()(IoErrorCode code) const {
    IOCheck(code);
    return true;
  }
};

// The code address that the calling function returns to.
[[gnu::noinline]] std::uintptr_t CallerAddress();

}  // namespace digitrun
