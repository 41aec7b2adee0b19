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

TEST(ResultWriterTest, ResultsStandOneDirectlyAfterAnother) {
  MemorySink sink;
  ResultWriter writer(sink);
  for (const RunLength result : {2, 3, 0, 12, 1, 2}) ASSERT_EQ(writer.Append(result), 0U);
  EXPECT_EQ(sink.Writes(), 0U);  // held until written out
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.text, "23012" "12");
}

TEST(ResultWriterTest, WritesOnlyWhenTheBufferIsFull) {
  MemorySink sink;
  ResultWriter writer(sink, 32);
  std::string expected;
  for (RunLength result = 0; result < 1000; ++result) {
    ASSERT_EQ(writer.Append(result), 0U);
    expected += std::to_string(result);
  }
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.text, expected);
  // Each write but the last carries at least a buffer less one longest result.
  EXPECT_LE(sink.Writes(), expected.size() / (32 - ResultWriter::kMaxDigits) + 1);
}

TEST(ResultWriterTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  MemorySink sink(1, 112);
  ResultWriter writer(sink, 20);
  IoErrorCode code = 0;
  int appended = 0;
  while (code == 0 && appended < 100) {
    code = writer.Append(123456789);
    ++appended;
  }
  EXPECT_EQ(code, 112U);
  EXPECT_EQ(writer.Flush(), 112U);
  EXPECT_EQ(sink.text, "123456789");  // the one write that was taken
}

}  // namespace
}  // namespace digitrun
