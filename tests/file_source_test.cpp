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
#include "line_reader.h"
#include "reference_model.h"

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

std::string Measure(ByteSource& source) {
  LineReader reader(source);
  std::vector<std::uint8_t> out(1 << 16);
  std::string results;
  while (!reader.AtEnd()) {
    const std::size_t written = reader.NextLines(out.data(), out.size());
    EXPECT_EQ(reader.IoResult(), kNoError);
    results.append(reinterpret_cast<const char*>(out.data()), written);
  }
  return results;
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

}  // namespace
}  // namespace digitrun
