// The reader, driven as the run drives it: a table of inputs with the lines
// they hold, and the plain model over lines shorter than, as long as and
// longer than the buffer, reads that end anywhere, output buffers of every
// small size, and failures.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "line_loop.h"
#include "line_reader.h"
#include "memory_streams.h"
#include "reference_model.h"
#include "result_writer.h"
// The kernels' constants, from a copy of the shared headers of this file's own.
#define DIGITRUN_SCAN_ISA tests
#include "scan/nested_runs.h"

namespace digitrun {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::ReferenceOutput;
using namespace std::string_literals;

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
  run.code = MeasureLines(reader, writer);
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

// What "out.txt" holds for these lines.
std::string ResultsOf(const std::vector<std::string>& lines) {
  std::string results;
  for (const std::string& line : lines) results += std::to_string(testing::ReferenceLongestRun(line));
  return results;
}

struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

const std::string x254(254, '4');
const std::string x255(255, '4');
const std::string x256(256, '4');
const std::string x510(510, '4');

// Digits stand where letters would do (a 1, b 22, c 333, x 4, y 5, z 66), so
// that each line has a result of its own and the results show how the bytes
// were divided; some cases in letters follow.
const LineCase kLineCases[] = {
    {"", {}},
    {"1", {"1"}},
    {"1\n", {"1"}},
    {"1\n22", {"1", "22"}},
    {"1\r\n22\r\n", {"1", "22"}},
    {"1\r22\r\n", {"122"}},
    {"1\r", {"1"}},
    {"\r", {""}},
    {"\n", {""}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {"1\n\n", {"1", ""}},
    {"1\n\r", {"1", ""}},
    {"1\r\r\n", {"1"}},
    {"\r\r22\n", {"22"}},
    {"\r\r\r", {""}},
    {"1\0" "22\n"s, {"1\0" "22"s}},
    {"\x1A", {}},
    {"\x1A" "122333\n", {}},
    {"1\x1A", {"1"}},
    {"1\x1A" "22", {"1"}},
    {"1\x1A" "22\n333", {"1"}},
    {"1\n\x1A" "22\n333", {"1"}},
    {"1\r\x1A" "22\n333", {"1"}},
    {"\r\x1A" "22\n333", {""}},
    {"1\r\n\x1A\r\n22", {"1"}},
    {x255 + "\n66", {x255, "66"}},
    {x256 + "\n66", {x256, "66"}},
    {x510 + "\r\n", {x510}},
    {x255, {x255}},
    {x254 + "\r5\n", {x254 + "5"}},
    // A byte-order mark is text like any other bytes.
    {"\xEF\xBB\xBF" "1\n", {"\xEF\xBB\xBF" "1"}},
    {"\xEF\xBB\xBF" "12\r\n3", {"\xEF\xBB\xBF" "12", "3"}},
    // Text stored as UTF-16 is read as bytes: each LF byte ends a line, and the
    // NUL byte after it begins the next; the NULs part the digits.
    {"1\0\n\0002\0\n\0"s, {"1\0"s, "\0002\0"s, "\0"s}},
    {"\xFF\xFE" "1\0" "2\0" "\n\0" "3\0"s, {"\xFF\xFE" "1\0" "2\0"s, "\0" "3\0"s}},
    {"1\0" "\r\0" "\n\0" "2\0"s, {"1\0\0"s, "\0" "2\0"s}},
    // In letters, and further digit cases.
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\nb", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r\n", {"ab"}},
    {"a\0b\n"s, {"a\0b"s}},
    {"\x1A" "abc\n", {}},
    {"a\x1A" "b\nc", {"a"}},
    {"a\n\r", {"a", ""}},
    {"1\r2\r\n", {"12"}},
    {"\r\r9\n", {"9"}},
    {"1\0" "2\n"s, {"1\0" "2"s}},
    {"\x1A" "12\n", {}},
    {"5\x1A" "6", {"5"}},
    {"1\n\x1A" "22\nc", {"1"}},
    {"1\r\x1A" "2", {"1"}},
    {"\r\x1A" "2\nc", {""}},
    {"12\r\n\x1A\r\n3", {"12"}},
    {std::string(255, '1') + "\n2", {std::string(255, '1'), "2"}},
    {std::string(256, '1') + "\n2", {std::string(256, '1'), "2"}},
    {std::string(254, '1') + "\r2\n", {std::string(254, '1') + "2"}},
    {std::string(255, 'x') + "\nz", {std::string(255, 'x'), "z"}},
};

class LineTableTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(LineTableTest, GivesTheResultsOfTheLinesOfEveryCaseWhateverTheBufferSize) {
  const auto [caseIndex, readerBuffer] = GetParam();
  const LineCase& lineCase = kLineCases[caseIndex];
  MemorySource source(lineCase.input);
  const RunOutcome run = RunLines(source, readerBuffer, 64);
  EXPECT_EQ(run.code, kNoError);
  EXPECT_EQ(run.output, ResultsOf(lineCase.lines)) << "input of " << lineCase.input.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineTableTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kLineCases)),
                       ::testing::Values<std::size_t>(1, 2, 3, 7, 64, 255, 256, 4096, LineReader::kDefaultBufferSize)));

// Every special byte at every position around a buffer edge, and reads that
// return fewer bytes than asked, against the plain model.
TEST(NextLinesTest, SpecialBytesAroundEveryBufferEdge) {
  const std::string specials[] = {"\r\n", "\r", "\n", "\x1A", "\r\x1A", "\r\r\n", "\n\n"};
  for (const std::string& special : specials) {
    for (std::size_t before = 0; before <= 9; ++before) {
      const std::string input = std::string(before, '7') + special + "88\r\n9";
      const std::string expected = ReferenceOutput(input);
      for (std::size_t readerBuffer = 1; readerBuffer <= 8; ++readerBuffer) {
        MemorySource whole(input);
        EXPECT_EQ(RunLines(whole, readerBuffer, 64).output, expected)
            << "prefix " << before << ", buffer " << readerBuffer;
        MemorySource shortReads(input, {1, 3, 2});
        EXPECT_EQ(RunLines(shortReads, readerBuffer, 64).output, expected)
            << "prefix " << before << ", buffer " << readerBuffer << ", short reads";
      }
    }
  }
}

// Runs longer than the nested measure of whole blocks takes, up to 200
// digits, that end on either side of the reader's buffer edges, in lines of
// their own and after text, with buffers of a block and about two.
TEST(NextLinesTest, LongRunsAcrossTheBuffersEdges) {
  constexpr std::size_t kBlock = 64;  // the bytes that a vector kernel measures at a time
  constexpr std::size_t kLongRun = std::size_t{scan::tests::kMostNested} + 1;
  for (const std::size_t readerBuffer : {kBlock, 2 * kBlock - 1, 2 * kBlock + 2}) {
    for (std::size_t run = kLongRun; run <= 200; run += run < kLongRun + 8 ? 1 : 11) {
      for (std::size_t end = 2 * readerBuffer - 3; end <= 2 * readerBuffer + 3; ++end) {
        if (end < run + 2) continue;
        std::string input = std::string(end - run, 'v') + std::string(run, '6') + "\r\n" + std::string(run / 3, '2');
        input[end - run - 1] = run % 2 == 0 ? '\n' : 'u';
        MemorySource source(input);
        EXPECT_EQ(RunLines(source, readerBuffer, 64).output, ReferenceOutput(input))
            << run << " digits ending at " << end << ", buffer " << readerBuffer;
      }
    }
  }
}

TEST(NextLinesTest, RandomBytesMatchTheModel) {
  std::mt19937 random(20261222);
  const char alphabet[] = {'a', '1', '9', '\n', '\r', '\x1A', '\0', '\xFF'};
  for (int round = 0; round < 2000; ++round) {
    std::string input(random() % 40, ' ');
    for (char& c : input) c = alphabet[random() % std::size(alphabet)];
    // Byte 26 rarely, so that most inputs run on past their first few lines.
    for (char& c : input) {
      if (c == '\x1A' && random() % 4 != 0) c = 'b';
    }
    const std::size_t readerBuffer = 1 + random() % 9;
    MemorySource source(input, {1 + random() % 5, 1 + random() % 5});
    EXPECT_EQ(RunLines(source, readerBuffer, 64).output, ReferenceOutput(input)) << "round " << round;
  }
}

TEST(NextLinesTest, AtEndTwiceReadsOnceAndConsumesNothing) {
  MemorySource source("12\n3");
  LineReader reader(source, 64);
  std::uint8_t out[scan::kScanRoom];
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(source.Reads(), 1U);
  const std::size_t written = reader.NextLines(out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), written), "21");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.AtEnd());
  // Past the end, NextLines gives nothing and reads nothing more.
  const std::size_t reads = source.Reads();
  EXPECT_EQ(reader.NextLines(out, sizeof out), 0U);
  EXPECT_EQ(source.Reads(), reads);
  EXPECT_EQ(reader.IoResult(), kNoError);
}

TEST(NextLinesTest, NothingAfterTheFirstByte26IsRead) {
  MemorySource source("1\x1A" + std::string(1000, '2'));
  EXPECT_EQ(RunLines(source, 4, 64).output, "1");
  EXPECT_EQ(source.Position(), 4U);  // the one read that held the 26
}

TEST(NextLinesTest, BrokenPipeIsTheEndOfTheFile) {
  MemorySource source("5\n66", {}, 4, kBrokenPipe);
  const RunOutcome run = RunLines(source, 64, 64);
  EXPECT_EQ(run.code, kNoError);
  EXPECT_EQ(run.output, "12");
}

TEST(NextLinesTest, AFailedReadStopsTheCallWithItsCode) {
  struct FailCase {
    std::size_t failAt;
    std::size_t readerBuffer;
    std::vector<std::string> linesBefore;
  };
  // "1\r\n22\r\n333": a failure at the first read, inside a line, between the
  // CR and the LF of a line end, and at the end-of-file read.
  const FailCase cases[] = {{0, 64, {}}, {4, 4, {"1"}}, {6, 6, {"1"}}, {10, 64, {"1", "22"}}};
  for (const FailCase& failCase : cases) {
    MemorySource source("1\r\n22\r\n333", {}, failCase.failAt, 1117);
    const RunOutcome run = RunLines(source, failCase.readerBuffer, 64);
    EXPECT_EQ(run.code, 1117U) << "fail at " << failCase.failAt;
    EXPECT_EQ(run.output, ResultsOf(failCase.linesBefore)) << "fail at " << failCase.failAt;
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

TEST(NextLinesTest, AFailedWriteIsReportedAndNothingFollowsIt) {
  std::string bytes;
  for (int line = 0; line < 5000; ++line) bytes += "12345\n";
  MemorySource source(bytes);
  LineReader reader(source);
  MemorySink sink(1, kDiskFull);
  ResultWriter writer(sink, 1024);
  EXPECT_EQ(MeasureLines(reader, writer), kDiskFull);
  EXPECT_EQ(sink.Writes(), 1U);
  EXPECT_GE(sink.text.size(), 1024U);
  EXPECT_EQ(sink.text, std::string(sink.text.size(), '5'));
}

}  // namespace
}  // namespace digitrun
