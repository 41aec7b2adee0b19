/*
 * Checks how LineReader cuts a stream of bytes into lines, against written-out cases and against
 * the plain model in ReferenceLines. ReadLines drives the reader to the end of a source, asking
 * AtEnd before each NextLine and IoResult after both. The same input is read with many buffer
 * sizes and read lengths, since the lines must not depend on where a read happens to stop. Further
 * tests use sources that fail, to separate errors that stop the reading from those that it
 * absorbs.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "memory_streams.h"
#include "reference_model.h"

namespace digitrun {
namespace {

using testing::MemorySource;
using testing::ReferenceLines;
using namespace std::string_literals;

// The lines completed before reading stopped, and the code that stopped it, 0 at a normal end.
struct ReadAll {
  std::vector<std::string> lines;
  IoErrorCode code = 0;
};

// The end is noted first but the code checked before it is acted on, so a read that fails inside
// AtEnd is reported as a failure.
ReadAll ReadLines(ByteSource& source, std::size_t bufferSize) {
  LineReader reader(source, bufferSize);
  ReadAll result;
  for (;;) {
    const bool atEnd = reader.AtEnd();
    if ((result.code = reader.IoResult()) != 0 || atEnd) return result;
    std::string line = reader.NextLine();
    // What NextLine returns along with an error is discarded, because it may be only part of a
    // line.
    if ((result.code = reader.IoResult()) != 0) return result;
    result.lines.push_back(std::move(line));
  }
}

// Drops the code, so it suits only sources that do not fail.
std::vector<std::string> ReadLines(const std::string& bytes, std::size_t bufferSize) {
  MemorySource source(bytes);
  return ReadLines(source, bufferSize).lines;
}

struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

// Must stand before kLineCases, which copies it: objects in one file are initialised in the order
// of their definitions.
const std::string x255(255, 'x');

// LF ends a line, CR is dropped wherever it stands, and byte 26 ends the file. Bytes after the
// last LF make a line even if they are only CRs, so "\r" gives one empty line and "a\n" gives no
// second one. Some literals are split after \x1A because a following "a" or "b" would be read as
// part of the hex escape, and the s suffix keeps zero bytes.
const LineCase kLineCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\nb", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\r\n", {"ab"}},
    {"a\r", {"a"}},
    {"\r", {""}},
    {"\n", {""}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {"a\n\n", {"a", ""}},
    {"a\n\r", {"a", ""}},
    {"a\r\r\n", {"a"}},
    {"\r\rb\n", {"b"}},
    {"\r\r\r", {""}},
    {"a\0b\n"s, {"a\0b"s}},
    {"\x1A", {}},
    {"\x1A" "abc\n", {}},
    {"a\x1A", {"a"}},
    {"a\x1A" "b", {"a"}},
    {"a\x1A" "b\nc", {"a"}},
    {"a\n\x1A" "b\nc", {"a"}},
    {"a\r\x1A" "b\nc", {"a"}},
    {"\r\x1A" "b\nc", {""}},
    {"a\r\n\x1A\r\nb", {"a"}},
    {x255 + "\nz", {x255, "z"}},
    {std::string(256, 'x') + "\nz", {std::string(256, 'x'), "z"}},
    {std::string(510, 'x') + "\r\n", {std::string(510, 'x')}},
    {x255, {x255}},
    {std::string(254, 'x') + "\ry\n", {std::string(254, 'x') + "y"}},
    {"\xEF\xBB\xBF" "a\n", {"\xEF\xBB\xBF" "a"}},
    {"1\0\n\0002\0\n\0"s, {"1\0"s, "\0002\0"s, "\0"s}},  // UTF-16 stored text
};

// The parameters are an index into kLineCases and a buffer size.
class LineReaderTableTest
    : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(LineReaderTableTest, YieldsTheLinesOfEveryCaseWhateverTheBufferSize) {
  const auto [caseIndex, bufferSize] = GetParam();
  const LineCase& lineCase = kLineCases[caseIndex];
  EXPECT_EQ(ReadLines(lineCase.input, bufferSize), lineCase.lines);
}

// Pairs every case with every buffer size; a size of 1 puts a buffer edge between any two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderTableTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kLineCases)),
                       ::testing::Values<std::size_t>(1, 2, 3, 7, 64, LineReader::kDefaultBufferSize)));

// Every special byte at every position around a buffer edge, and reads that
// return fewer bytes than asked, against the plain model.
TEST(LineReaderBoundaryTest, SpecialBytesAroundEveryBufferEdge) {
  const std::string specials[] = {"\r\n", "\r", "\n", "\x1A", "\r\x1A", "\r\r\n", "\n\n"};
  for (const std::string& special : specials) {
    for (std::size_t before = 0; before <= 9; ++before) {
      // With seven bytes before "\r\n" and a buffer of 8, the CR is the last byte of one fill and
      // the LF the first of the next. The tail shows that reading resumes at the right byte, and
      // ends in a line without LF.
      const std::string input = std::string(before, '7') + special + "88\r\n9";
      const auto expected = ReferenceLines(input);
      for (std::size_t bufferSize = 1; bufferSize <= 8; ++bufferSize) {
        EXPECT_EQ(ReadLines(input, bufferSize), expected)
            << "prefix " << before << ", buffer " << bufferSize;
        // Reads of 1, 3 and then 2 bytes each, so fills also end short of the buffer's size.
        MemorySource shortReads(input, {1, 3, 2});
        EXPECT_EQ(ReadLines(shortReads, bufferSize).lines, expected);
      }
    }
  }
}

TEST(LineReaderBoundaryTest, RandomBytesMatchTheModel) {
  // The fixed seed gives the same inputs on each run, so a round that fails can be repeated.
  std::mt19937 random(20261222);
  const char alphabet[] = {'a', '1', '9', '\n', '\r', '\x1A', '\0', '\xFF'};
  for (int round = 0; round < 2000; ++round) {
    std::string input(random() % 40, ' ');
    for (char& c : input) c = alphabet[random() % std::size(alphabet)];
    // Byte 26 rarely, so that most inputs run on past their first few lines.
    for (char& c : input) {
      // Three in four of the drawn 26s become 'b'.
      if (c == '\x1A' && random() % 4 != 0) c = 'b';
    }
    const std::size_t bufferSize = 1 + random() % 9;
    MemorySource source(input, {1 + random() % 5, 1 + random() % 5});
    EXPECT_EQ(ReadLines(source, bufferSize).lines, ReferenceLines(input)) << "round " << round;
  }
}

TEST(LineReaderTest, AtEndTwiceReadsOnceAndConsumesNothing) {
  MemorySource source("12\n3");
  LineReader reader(source, 64);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_FALSE(reader.AtEnd());
  // All four bytes fit in one read, so the second AtEnd had to answer from the buffer.
  EXPECT_EQ(source.Reads(), 1U);
  EXPECT_EQ(reader.NextLine(), "12");
  EXPECT_EQ(reader.NextLine(), "3");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.AtEnd());
  // Past the end, NextLine gives an empty line and reads nothing more.
  const std::size_t reads = source.Reads();
  EXPECT_EQ(reader.NextLine(), "");
  EXPECT_EQ(source.Reads(), reads);
  EXPECT_EQ(reader.IoResult(), 0U);
}

TEST(LineReaderTest, NothingAfterTheFirstByte26IsRead) {
  MemorySource source("a\x1A" + std::string(1000, 'b'));
  EXPECT_EQ(ReadLines(source, 4).lines, std::vector<std::string>{"a"});
  EXPECT_EQ(source.Position(), 4U);  // the one read that held the 26
}

TEST(LineReaderTest, BrokenPipeIsTheEndOfTheFile) {
  // The error comes after all four bytes have been served; "66" has no LF but is still delivered,
  // and the code stays 0.
  MemorySource source("5\n66", {}, 4, kBrokenPipe);
  const ReadAll result = ReadLines(source, 64);
  EXPECT_EQ(result.code, 0U);
  EXPECT_EQ(result.lines, (std::vector<std::string>{"5", "66"}));
}

// Lent bytes that fail (see LendingSource) are read again from where they
// were used: every line comes whole, once, whether the failure is inside a
// line, at a line end or in a line longer than the buffer.
TEST(LineReaderTest, LentBytesThatFailAreReadAgain) {
  const std::string input = "12\r\n" + std::string(300, '4') + "\nab\r" + "\n5\r6\n\n7";
  const auto expected = ReferenceLines(input);
  for (std::size_t damageAt = 0; damageAt < input.size(); ++damageAt) {
    for (const std::size_t view : {std::size_t{5}, std::size_t{64}, input.size()}) {
      testing::LendingSource source(input, view, damageAt);
      EXPECT_EQ(ReadLines(source, 64).lines, expected) << "damage at " << damageAt << ", views of " << view;
      // Exactly one failure proves that the damage was met and that the second reading succeeded.
      EXPECT_EQ(source.Failures(), 1U) << "damage at " << damageAt << ", views of " << view;
    }
  }
}

TEST(LineReaderTest, AFailedReadStopsTheCallWithItsCode) {
  struct FailCase {
    std::size_t failAt;
    std::size_t bufferSize;
    std::vector<std::string> linesBefore;
  };
  // "1\r\n22\r\n333": a failure at the first read, inside a line, between the
  // CR and the LF of a line end, and at the end-of-file read.
  const FailCase cases[] = {{0, 64, {}}, {4, 4, {"1"}}, {6, 6, {"1"}}, {10, 64, {"1", "22"}}};
  for (const FailCase& failCase : cases) {
    MemorySource source("1\r\n22\r\n333", {}, failCase.failAt, 1117);
    const ReadAll result = ReadLines(source, failCase.bufferSize);
    EXPECT_EQ(result.code, 1117U) << "fail at " << failCase.failAt;
    EXPECT_EQ(result.lines, failCase.linesBefore) << "fail at " << failCase.failAt;
  }
}

}  // namespace
}  // namespace digitrun
