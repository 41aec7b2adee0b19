// A file read through the host, several of the reader's reads long, against
// its bytes.

#include "file_streams.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "line_loop.h"
#include "line_reader.h"
#include "memory_streams.h"
#include "reference_model.h"
#include "result_writer.h"

namespace digitrun {
namespace {

class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(directory_);
    path_ = directory_ / "in.txt";
  }
  void TearDown() override {
    if (file_.handle >= 0) host::Close(file_);
    std::filesystem::remove_all(directory_);
  }
  void Open(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(host::OpenForReading(path_.c_str(), file_), kNoError);
  }

  std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("digitrun-file-source-" + std::to_string(::getpid()));
  std::filesystem::path path_;
  host::File file_;
};

// The results of every line of source, read and written as a run does.
std::string Measure(ByteSource& source) {
  LineReader reader(source);
  testing::MemorySink sink;
  ResultWriter writer(sink);
  EXPECT_EQ(MeasureLines(reader, writer), kNoError);
  EXPECT_EQ(writer.Flush(), kNoError);
  return sink.text;
}

// Lines that run across read edges: a CR LF split by one, a lone CR at one,
// and a run of digits through one.
TEST_F(FileSourceTest, AFileOfSeveralReadsIsMeasuredAsItsBytes) {
  constexpr std::size_t kRead = LineReader::kDefaultBufferSize;
  std::mt19937 random(81);
  std::string bytes(2 * kRead + 5000, ' ');
  for (char& c : bytes) c = "0123456789ab \n\r"[random() % 15];
  bytes.replace(kRead - 1, 2, "\r\n");
  bytes.replace(2 * kRead - 3, 6, "12\r345");
  const std::size_t run = 2 * kRead - 100;
  bytes.replace(run, 300, std::string(300, '7'));
  Open(bytes);
  FileSource source(file_);
  EXPECT_EQ(Measure(source), testing::ReferenceOutput(bytes));
}

// Each read gives up to the bytes asked for, from where the last one ended,
// and a read at the end gives none.
TEST_F(FileSourceTest, ReadsGoOnFromWhereTheLastEnded) {
  const std::string bytes = "0123456789";
  Open(bytes);
  FileSource source(file_);
  std::vector<std::uint8_t> buffer(64);
  const ReadResult first = source.Read(buffer.data(), 4);
  ASSERT_EQ(first.code, kNoError);
  ASSERT_EQ(first.count, 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "0123");
  const ReadResult second = source.Read(buffer.data(), buffer.size());
  ASSERT_EQ(second.code, kNoError);
  ASSERT_EQ(second.count, 6U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 6), "456789");
  const ReadResult end = source.Read(buffer.data(), buffer.size());
  EXPECT_EQ(end.code, kNoError);
  EXPECT_EQ(end.count, 0U);
}

// A pipe whose writer has closed it ends the input as a file's end does. On
// Linux its read then gives no byte; on Windows it fails with the broken-pipe
// code, which the reader takes as the end (below).
TEST(PipeSourceTest, APipeWhoseWriterHasClosedEndsTheInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = "12\r\n345";
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  host::File file{ends[0]};
  FileSource source(file);
  EXPECT_EQ(Measure(source), "23");
  ::close(ends[0]);
}

// A source of memory whose pipe breaks, counting the reads asked of it after
// it broke.
class BreakingSource final : public ByteSource {
 public:
  BreakingSource(const std::string& bytes, std::vector<std::size_t> readSizes, std::size_t breakAt)
      : bytes_(bytes, std::move(readSizes), breakAt, kBrokenPipe) {}
  ReadResult Read(std::uint8_t* into, std::size_t capacity) override {
    if (broken_) ++readsAfterBreak;
    const ReadResult read = bytes_.Read(into, capacity);
    broken_ = broken_ || read.code == kBrokenPipe;
    return read;
  }
  int readsAfterBreak = 0;

 private:
  testing::MemorySource bytes_;
  bool broken_ = false;
};

// The broken-pipe code 109 from a read is the end of the file, wherever it
// comes: the line in progress is finished as at the end of a file, nothing is
// reported, and nothing is read after it.
TEST(PipeSourceTest, TheBrokenPipeCodeIsTheEndOfTheFile) {
  struct PipeCase {
    std::string bytes;
    std::vector<std::size_t> readSizes;
    std::size_t breakAt;  // the bytes served before the pipe breaks
  };
  const PipeCase cases[] = {
      {"", {}, 0},                // at the first read: no line
      {"5\n66", {}, 2},           // after a line end
      {"5\n66", {}, 4},           // a last line without line end
      {"12\r\n345", {3}, 6},      // inside a line, at a read's edge
      {"7\r\n8", {1}, 2},         // after a CR whose LF never comes: a lone CR
      {"9999\n", {1}, 3},         // a run of digits over several reads
      {"1\n22\n333", {4}, 9},     // at the read that would have found the end
  };
  for (const PipeCase& pipeCase : cases) {
    BreakingSource source(pipeCase.bytes, pipeCase.readSizes, pipeCase.breakAt);
    LineReader reader(source);
    testing::MemorySink sink;
    ResultWriter writer(sink);
    EXPECT_EQ(MeasureLines(reader, writer), kNoError) << "broken at " << pipeCase.breakAt;
    ASSERT_EQ(writer.Flush(), kNoError);
    EXPECT_EQ(sink.text, testing::ReferenceOutput(pipeCase.bytes.substr(0, pipeCase.breakAt)))
        << pipeCase.bytes.size() << " bytes, broken at " << pipeCase.breakAt;
    // The end stays found: asked again, the reader reads no more.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.IoResult(), kNoError);
    EXPECT_EQ(source.readsAfterBreak, 0) << "broken at " << pipeCase.breakAt;
  }
}

}  // namespace
}  // namespace digitrun
