/*
 * Checks the length of the longest run of ASCII digits in a line, measured in one call by
 * LongestDigitRun or piece by piece by DigitRunMeter. The meter has to carry an open run from one
 * Append to the next, so its tests split runs across pieces.
 */
#include "longest_digit_run.h"

#include <gtest/gtest.h>

#include <string>

namespace digitrun {
namespace {

TEST(IsDigitCharTest, ExactlyTheTenAsciiDigitsOfAll256Bytes) {
  for (int value = 0; value < 256; ++value) {
    // Spelled out as byte values, independently of the function under test.
    const bool expected = value >= 0x30 && value <= 0x39;
    EXPECT_EQ(IsDigitChar(static_cast<std::uint8_t>(value)), expected) << "byte " << value;
  }
}

struct RunCase {
  std::string line;
  RunLength expected;
};

class LongestDigitRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(LongestDigitRunTest, MeasuresTheLongestRun) {
  EXPECT_EQ(LongestDigitRun(GetParam().line), GetParam().expected);
}

using namespace std::string_literals;

// Zero bytes, spaces and signs break a run, and leading zeros count, so "007" gives 3. Bytes above
// 127 are not digits, even where they encode digits of another script.
INSTANTIATE_TEST_SUITE_P(
    Lines, LongestDigitRunTest,
    ::testing::Values(RunCase{"", 0}, RunCase{"abc", 0}, RunCase{"9", 1}, RunCase{"123", 3},
                      RunCase{"007", 3}, RunCase{"a12b345", 3}, RunCase{"1a22b333", 3},
                      RunCase{"333b22a1", 3}, RunCase{"12 34", 2}, RunCase{"12\t34", 2},
                      RunCase{"5 ", 1}, RunCase{" 5", 1}, RunCase{"+5", 1}, RunCase{"-7", 1},
                      RunCase{"0x1F", 1}, RunCase{"$1", 1}, RunCase{"12\0"s "34", 2},
                      RunCase{std::string(25, '7'), 25}, RunCase{"\xD9\xA1\xD9\xA2", 0},
                      RunCase{"\xB2\xB3\xB9", 0}));

// The splits include both ends, where one piece is empty and must change nothing.
TEST(DigitRunMeterTest, ARunSplitAcrossPiecesCountsAsOne) {
  const std::string line = "ab1234567cd89";
  for (std::size_t split = 0; split <= line.size(); ++split) {
    DigitRunMeter meter;
    meter.Append(reinterpret_cast<const std::uint8_t*>(line.data()), split);
    meter.Append(reinterpret_cast<const std::uint8_t*>(line.data()) + split, line.size() - split);
    EXPECT_EQ(meter.Result(), 7) << "split at " << split;
  }
}

TEST(DigitRunMeterTest, CountsPastThirtyTwoBits) {
  // A run longer than 2^31 - 1 digits, fed in pieces without a 2 GiB buffer.
  const std::string piece(1 << 20, '4');
  DigitRunMeter meter;
  // 2049 * 2^20 is 2148532224, just past the largest signed 32-bit value, 2147483647.
  const RunLength pieces = 2049;  // 2049 MiB > 2^31 bytes
  for (RunLength i = 0; i < pieces; ++i) {
    meter.Append(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
  }
  EXPECT_EQ(meter.Result(), pieces << 20);
}

}  // namespace
}  // namespace digitrun
