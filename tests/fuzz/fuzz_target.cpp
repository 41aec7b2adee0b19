// libFuzzer entry: any mismatch with the model is a crash that the fuzzer keeps.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "differential_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mismatch = digitrun::fuzz::CheckOneInput(data, size);
  if (!mismatch.empty()) {
    std::fprintf(stderr, "differential check failed: %s\n", mismatch.c_str());
    std::abort();
  }
  return 0;
}
