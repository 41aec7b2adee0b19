#pragma once

#include "../../io_error_code.h"

namespace digitrun::host {

// The Windows system error code that the same failure gives on Windows.
IoErrorCode WindowsCodeFromErrno(int error);

}  // namespace digitrun::host
