#pragma once

#include <cstdint>

namespace digitrun {

// Failed file operations are described by Windows system error codes on every
// host, plus the run-time codes below; 0 means nothing failed.
using IoErrorCode = std::uint32_t;

inline constexpr IoErrorCode kNoError = 0;
inline constexpr IoErrorCode kFileNotFound = 2;
inline constexpr IoErrorCode kPathNotFound = 3;
inline constexpr IoErrorCode kTooManyOpenFiles = 4;
inline constexpr IoErrorCode kAccessDenied = 5;
inline constexpr IoErrorCode kSharingViolation = 32;
inline constexpr IoErrorCode kNotSupported = 50;
inline constexpr IoErrorCode kBrokenPipe = 109;
inline constexpr IoErrorCode kDiskFull = 112;
inline constexpr IoErrorCode kPipeNotConnected = 233;  // no process at the other end

// Run-time codes, not from the operating system.
inline constexpr IoErrorCode kReadBeyondEnd = 100;
inline constexpr IoErrorCode kRuntimeDiskFull = 101;
inline constexpr IoErrorCode kInvalidNumericInput = 106;

}  // namespace digitrun
