#include "result_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "memory_streams.h"

namespace digitrun {
namespace {

using testing::MemorySink;

TEST(FormatDecimalTest, DigitsOnlyWithoutPaddingOrSign) {
  const std::pair<RunLength, std::string> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {2147483647, "2147483647"}, {2147483648LL, "2147483648"},
      {std::numeric_limits<RunLength>::max(), "9223372036854775807"}};
  for (const auto& [value, text] : cases) {
    std::uint8_t out[ResultWriter::kMaxDigits];
    const std::size_t count = FormatDecimal(value, out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), count), text);
  }
}

// One result formatted in place at the tail, as a scan writes them.
void Place(ResultWriter& writer, RunLength result) {
  ASSERT_GE(writer.Room(), ResultWriter::kMaxDigits);
  writer.Advance(FormatDecimal(result, writer.Tail()));
}

TEST(ResultWriterTest, ResultsStandOneDirectlyAfterAnother) {
  MemorySink sink;
  ResultWriter writer(sink);
  for (const RunLength result : {2, 3, 0, 12, 1, 2}) {
    ASSERT_EQ(writer.MakeRoom(), 0U);
    Place(writer, result);
  }
  EXPECT_EQ(sink.Writes(), 0U);  // held until written out
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.text, "23012" "12");
  // Nothing is held twice: a second Flush writes nothing.
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.Writes(), 1U);
}

// MakeRoom writes only a full buffer, and then all of it, leaving at least a
// scan's room however far the last pass ran into the slack.
TEST(ResultWriterTest, WritesOnlyWhenTheBufferIsFull) {
  constexpr std::size_t kBuffer = 32;
  MemorySink sink;
  ResultWriter writer(sink, kBuffer);
  std::string expected;
  std::size_t held = 0;
  for (RunLength result = 0; result < 1000; ++result) {
    const std::size_t writes = sink.Writes();
    ASSERT_EQ(writer.MakeRoom(), 0U);
    if (held >= kBuffer) {
      ASSERT_EQ(sink.Writes(), writes + 1) << "a full buffer was not written";
      ASSERT_EQ(sink.text, expected);
      held = 0;
    } else {
      ASSERT_EQ(sink.Writes(), writes) << "a buffer with room was written";
    }
    ASSERT_GE(writer.Room(), scan::kScanRoom);
    Place(writer, result);
    const std::string digits = std::to_string(result);
    held += digits.size();
    expected += digits;
  }
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.text, expected);
}

// A failed write keeps what it held: the run reports the code, and a later
// Flush tries the same bytes again rather than losing or doubling them.
TEST(ResultWriterTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  MemorySink sink(1, 112);
  ResultWriter writer(sink, 20);
  IoErrorCode code = 0;
  int placed = 0;
  while ((code = writer.MakeRoom()) == 0 && placed < 100) {
    Place(writer, 123456789);
    ++placed;
  }
  EXPECT_EQ(code, 112U);
  // Three results fill the buffer, which is written; three more fill it again.
  EXPECT_EQ(placed, 6);
  EXPECT_EQ(writer.Flush(), 112U);
  EXPECT_EQ(sink.text, "123456789123456789123456789");  // the one write that was taken
  EXPECT_EQ(sink.Writes(), 1U);
}

}  // namespace
}  // namespace digitrun
