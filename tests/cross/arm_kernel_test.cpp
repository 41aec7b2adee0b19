// An AArch64 build lists its NEON kernel beside the scalar one, so that the
// kernel-differential test and the fuzz replay take it in.

#include <gtest/gtest.h>

#include <string_view>

#include "scan/line_scan.h"

namespace digitrun::cross {
namespace {

TEST(ArmKernelTest, TheNeonKernelIsAvailable) {
#if defined(__aarch64__)
  scan::NamedKernel kernels[4];
  const std::size_t count = scan::AvailableKernels(kernels);
  ASSERT_EQ(count, 2U);
  EXPECT_EQ(std::string_view(kernels[0].name), "scalar");
  EXPECT_EQ(std::string_view(kernels[1].name), "neon");
  EXPECT_NE(kernels[1].kernel, kernels[0].kernel);
#else
  GTEST_SKIP() << "not an AArch64 build";
#endif
}

}  // namespace
}  // namespace digitrun::cross
