// A run of more than 2^31 - 1 digits through the real reader and measure, fed
// from memory a read at a time rather than from a file of gigabytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "byte_stream.h"
#include "line_loop.h"
#include "line_reader.h"
#include "memory_streams.h"
#include "result_writer.h"

namespace digitrun {
namespace {

// "ab", then digits, then the given tail: the digits made up as they are read.
class LongRunSource final : public ByteSource {
 public:
  LongRunSource(std::uint64_t digits, std::string tail) : digits_(digits), tail_(std::move(tail)) {}

  ReadResult Read(std::uint8_t* into, std::size_t capacity) override {
    std::size_t count = 0;
    while (count < capacity) {
      if (position_ < 2) {
        into[count++] = static_cast<std::uint8_t>("ab"[position_++]);
      } else if (position_ < 2 + digits_) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - count, 2 + digits_ - position_));
        std::memset(into + count, '7', take);
        count += take;
        position_ += take;
      } else if (position_ < 2 + digits_ + tail_.size()) {
        into[count++] = static_cast<std::uint8_t>(tail_[position_ - 2 - digits_]);
        ++position_;
      } else {
        break;
      }
    }
    return {count, kNoError};
  }

 private:
  std::uint64_t digits_;
  std::string tail_;
  std::uint64_t position_ = 0;
};

TEST(LongRunTest, RunsPastThirtyTwoBitsAreCountedAndWrittenInFull) {
  constexpr std::uint64_t kDigits = (std::uint64_t{1} << 31) + 6;  // 2^31 - 1 + 7
  LongRunSource source(kDigits, "x12\r\n3");
  testing::MemorySink sink;
  LineReader reader(source);
  ResultWriter writer(sink);
  ASSERT_EQ(MeasureLines(reader, writer), 0U);
  ASSERT_EQ(writer.Flush(), 0U);
  EXPECT_EQ(sink.text, "2147483654" "1");
}

}  // namespace
}  // namespace digitrun
