// An AArch64 build lists its NEON kernel beside the scalar one, so that the
// kernel-differential test and the fuzz replay take it in, and its runs use it.

#include <gtest/gtest.h>

#include <string_view>

#include "scan/line_scan.h"

namespace digitrun::cross {
namespace {

TEST(ArmKernelTest, TheNeonKernelIsAvailableAndChosen) {
#if defined(__aarch64__)
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  ASSERT_EQ(count, 2U);
  EXPECT_EQ(std::string_view(kernels[0].name), "scalar");
  EXPECT_EQ(std::string_view(kernels[1].name), "neon");
  EXPECT_NE(kernels[1].kernel, kernels[0].kernel);
  const scan::NamedKernel chosen = scan::ChosenKernel();
  EXPECT_EQ(std::string_view(chosen.name), "neon");
  EXPECT_EQ(chosen.kernel, kernels[1].kernel);
#else
  GTEST_SKIP() << "not an AArch64 build";
#endif
}

}  // namespace
}  // namespace digitrun::cross
