#pragma once

namespace digitrun {

// The run's two files, fixed and relative to the current directory. The host
// needs them too: a failure report must never be written into either.
inline constexpr const char* kInputName = "in.txt";
inline constexpr const char* kOutputName = "out.txt";

}  // namespace digitrun
