// The reader's line-at-a-buffer path, driven as the run drives it, against the
// plain model: lines shorter than, as long as and longer than the buffer,
// reads that end anywhere, output buffers of every small size, and failures.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "line_reader.h"
#include "memory_streams.h"
#include "reference_model.h"
#include "result_writer.h"

namespace digitrun {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::ReferenceOutput;

struct RunOutcome {
  std::string output;  // what reached the sink, then what was still held
  IoErrorCode code = kNoError;
};

// The loop of RunReport, with an I/O check that stops instead of raising.
RunOutcome RunLines(ByteSource& source, std::size_t readerBuffer, std::size_t writerBuffer) {
  LineReader reader(source, readerBuffer);
  MemorySink sink;
  ResultWriter writer(sink, writerBuffer);
  RunOutcome run;
  for (;;) {
    const bool atEnd = reader.AtEnd();
    if ((run.code = reader.IoResult()) != kNoError) break;
    if (atEnd) break;
    if ((run.code = writer.MakeRoom()) != kNoError) break;
    writer.Advance(reader.NextLines(writer.Tail(), writer.Room()));
    if ((run.code = reader.IoResult()) != kNoError) break;
  }
  const IoErrorCode flushed = writer.Flush();
  if (run.code == kNoError) run.code = flushed;
  run.output = sink.text;
  return run;
}

std::string RandomLines(std::mt19937_64& random, std::size_t lines) {
  std::string bytes;
  for (std::size_t line = 0; line < lines; ++line) {
    // Lengths around the buffer sizes below, and now and then far past them.
    const std::size_t length = random() % 8 == 0 ? random() % 700 : random() % 140;
    for (std::size_t i = 0; i < length; ++i) {
      const auto roll = random() % 100;
      bytes += roll < 60 ? static_cast<char>('0' + random() % 10) : roll < 95 ? 'w' : '\r';
    }
    bytes += random() % 3 == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

TEST(NextLinesTest, MatchesTheModelForEveryBufferAndReadSize) {
  std::mt19937_64 random(45);
  const std::size_t readerBuffers[] = {1, 2, 3, 63, 64, 65, 127, 128, 129, 4096, LineReader::kDefaultBufferSize};
  const std::size_t kWriterBuffers[] = {1, 20, 300, 65536};
  for (int round = 0; round < 6; ++round) {
    std::string bytes = RandomLines(random, 60);
    if (round % 2 == 1) bytes += std::string(1 + random() % 200, '8');  // a last line without line end
    if (round == 4) bytes += "\r";
    if (round == 5) bytes += "\n\x1A" "99\n";
    const std::string expected = ReferenceOutput(bytes);
    for (const std::size_t readerBuffer : readerBuffers) {
      for (const std::size_t writerBuffer : kWriterBuffers) {
        MemorySource whole(bytes);
        EXPECT_EQ(RunLines(whole, readerBuffer, writerBuffer).output, expected)
            << "round " << round << ", buffers " << readerBuffer << "/" << writerBuffer;
        MemorySource shortReads(bytes, {1 + random() % 70, 1 + random() % 70, 1 + random() % 70});
        EXPECT_EQ(RunLines(shortReads, readerBuffer, writerBuffer).output, expected)
            << "round " << round << ", short reads, buffer " << readerBuffer;
      }
    }
  }
}

TEST(NextLinesTest, TheCasesOfTheLineTable) {
  using namespace std::string_literals;
  const std::string cases[] = {"", "a", "a\n", "a\r\nb\r\n", "1\r2\r\n", "1\r", "\r", "\n", "\r\n\r\n",
                               "a\n\r", "\r\r9\n", "1\0" "2\n"s, "\x1A", "\x1A" "12\n", "a\x1A",
                               "5\x1A" "6", "1\n\x1A" "22\nc", "1\r\x1A" "2", "\r\x1A" "2\nc",
                               "12\r\n\x1A\r\n3", std::string(255, '1') + "\n2", std::string(256, '1') + "\n2",
                               std::string(254, '1') + "\r2\n"};
  const std::size_t kReaderBuffers[] = {1, 2, 3, 64, 255, 256, 4096};
  for (const std::string& bytes : cases) {
    for (const std::size_t readerBuffer : kReaderBuffers) {
      MemorySource source(bytes);
      EXPECT_EQ(RunLines(source, readerBuffer, 64).output, ReferenceOutput(bytes))
          << "buffer " << readerBuffer << ", input of " << bytes.size() << " bytes";
    }
  }
}

// A failed read: the line being read is not measured, the lines that ended
// before it are, and the call reports the read's code.
TEST(NextLinesTest, AFailedReadLeavesOnlyTheLinesThatEndedBeforeIt) {
  std::mt19937_64 random(46);
  const std::string bytes = RandomLines(random, 40);
  const std::size_t kReaderBuffers[] = {7, 64, 1000};
  for (std::size_t failAt = 0; failAt <= bytes.size(); failAt += 1 + random() % 23) {
    const std::size_t ended = bytes.rfind('\n', failAt == 0 ? std::string::npos : failAt - 1);
    const std::string expected = failAt == 0 || ended == std::string::npos ? "" : ReferenceOutput(bytes.substr(0, ended + 1));
    for (const std::size_t readerBuffer : kReaderBuffers) {
      MemorySource source(bytes, {}, failAt, 1117);
      const RunOutcome run = RunLines(source, readerBuffer, 1 << 16);
      EXPECT_EQ(run.code, 1117U) << "fail at " << failAt;
      EXPECT_EQ(run.output, expected) << "fail at " << failAt << ", buffer " << readerBuffer;
    }
  }
}

// Bytes lent in place that fail under the scan (a mapped file cut short, or a
// page the disk could not give) read as bytes 26 from the failure on: what was
// made of them is dropped and they are measured again as read, so the output
// is that of the whole input, with no line lost, doubled or cut.
TEST(NextLinesTest, LentBytesThatFailAreMeasuredAgainAsRead) {
  std::mt19937_64 random(47);
  std::string bytes = RandomLines(random, 50) + std::string(300, '9');
  const std::string expected = ReferenceOutput(bytes);
  const std::size_t kViews[] = {64, 1000, bytes.size()};
  const std::size_t kWriterBuffers[] = {20, 65536};
  for (std::size_t damageAt = 0; damageAt < bytes.size(); damageAt += 1 + random() % 97) {
    for (const std::size_t view : kViews) {
      for (const std::size_t writerBuffer : kWriterBuffers) {
        testing::LendingSource source(bytes, view, damageAt);
        EXPECT_EQ(RunLines(source, 256, writerBuffer).output, expected)
            << "damage at " << damageAt << ", views of " << view << ", writer " << writerBuffer;
        EXPECT_EQ(source.Failures(), 1U) << "damage at " << damageAt;
      }
    }
  }
}

// Lent bytes of a megabyte or more are measured in parts at once, the far
// ones by workers: their results must follow the near part's whole, across
// calls whose room runs out at any point, and a failure or a byte 26 in any
// part must drop or end the right things.
TEST(NextLinesTest, LargeLentBytesMeasuredInPartsAreInOrder) {
  std::mt19937_64 random(48);
  std::string bytes;
  while (bytes.size() < (11U << 20) / 2) bytes += RandomLines(random, 1000);  // the last view parted too
  const std::size_t view = 1U << 21;
  struct Twist {
    const char* what;
    std::size_t at;
    char byte;  // put at `at`, or 0 to damage the lent bytes from there on
  };
  const Twist twists[] = {{"none", std::string::npos, 0},
                          {"damage in the near part", view / 3, 0},
                          {"damage in the far part", view - 4000, 0},
                          {"damage in the second view's far part", view + view * 3 / 4, 0},
                          {"byte 26 in the near part", view / 4, '\x1A'},
                          {"byte 26 in the far part", view - 100, '\x1A'}};
  for (const Twist& twist : twists) {
    std::string input = bytes;
    if (twist.byte != 0) input[twist.at] = twist.byte;
    const std::string expected = ReferenceOutput(input);
    for (const std::size_t writerBuffer : {std::size_t{20}, std::size_t{65536}}) {
      testing::LendingSource source(input, view, twist.byte == 0 ? twist.at : std::string::npos);
      EXPECT_EQ(RunLines(source, 256, writerBuffer).output, expected) << twist.what << ", writer " << writerBuffer;
      EXPECT_EQ(source.Failures(), twist.byte == 0 && twist.at != std::string::npos ? 1U : 0U) << twist.what;
    }
  }
}

TEST(NextLinesTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  std::string bytes;
  for (int line = 0; line < 5000; ++line) bytes += "12345\n";
  MemorySource source(bytes);
  LineReader reader(source);
  MemorySink sink(1, kDiskFull);
  ResultWriter writer(sink, 1024);
  IoErrorCode code = kNoError;
  while (code == kNoError && !reader.AtEnd()) {
    code = writer.MakeRoom();
    if (code == kNoError) writer.Advance(reader.NextLines(writer.Tail(), writer.Room()));
  }
  EXPECT_EQ(code, kDiskFull);
  EXPECT_EQ(sink.Writes(), 1U);
  EXPECT_GE(sink.text.size(), 1024U);
  EXPECT_EQ(sink.text, std::string(sink.text.size(), '5'));
}

}  // namespace
}  // namespace digitrun
