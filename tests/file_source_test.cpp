// A file lent in place, views of it at a time, against its bytes; a view cut
// short under the reader; and a bus error elsewhere, which must still end the
// process.

#include "file_streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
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

// Lines that run across view edges: a CR LF split by one, a lone CR at one,
// and a run of digits through one.
TEST_F(FileSourceTest, AFileOfSeveralViewsIsMeasuredAsItsBytes) {
  constexpr std::size_t kView = FileSource::kViewSize;
  std::mt19937 random(81);
  std::string bytes(2 * kView + 5000, ' ');
  for (char& c : bytes) c = "0123456789ab \n\r"[random() % 15];
  bytes.replace(kView - 1, 2, "\r\n");
  bytes.replace(2 * kView - 3, 6, "12\r345");
  const std::size_t run = 2 * kView - 100;
  bytes.replace(run, 300, std::string(300, '7'));
  Open(bytes);
  FileSource source(file_);
  EXPECT_EQ(Measure(source), testing::ReferenceOutput(bytes));
}

// Views are lent while more is left than fits the caller's buffer; the rest
// is read into the buffer, from where the views ended.
TEST_F(FileSourceTest, ViewsAreLentInPlaceAndWhatFitsTheBufferIsRead) {
  std::string bytes(FileSource::kViewSize + 4096, '5');
  bytes.replace(FileSource::kViewSize, 10, "0123456789");
  Open(bytes);
  FileSource source(file_);
  std::vector<std::uint8_t> buffer(4096);
  const ReadResult first = source.Read(buffer.data(), buffer.size());
  ASSERT_EQ(first.code, kNoError);
  EXPECT_EQ(first.count, FileSource::kViewSize);
  EXPECT_NE(first.bytes, nullptr);
  const ReadResult second = source.Read(buffer.data(), buffer.size());
  EXPECT_EQ(second.count, 4096U);
  EXPECT_EQ(second.bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 10), "0123456789");
  const ReadResult end = source.Read(buffer.data(), buffer.size());
  EXPECT_EQ(end.code, kNoError);
  EXPECT_EQ(end.count, 0U);
}

// Someone cuts the file short while a view of it is lent: the pages past the
// new end read as bytes 26 instead of ending the process, the failure is told,
// and the bytes from where the reader had got to are read again, to the end.
TEST_F(FileSourceTest, AViewCutShortIsReadAgainFromWhereItWasUsed) {
  std::string bytes(3 << 20, ' ');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  Open(bytes);
  FileSource source(file_);
  std::vector<std::uint8_t> buffer(1 << 16);
  const ReadResult lent = source.Read(buffer.data(), buffer.size());
  ASSERT_NE(lent.bytes, nullptr);
  const std::size_t cut = (3 << 19) + 10;
  ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(cut)), 0);
  EXPECT_EQ(lent.bytes[1000], static_cast<std::uint8_t>(bytes[1000]));
  EXPECT_FALSE(source.LentBytesFailed());
  const volatile std::uint8_t gone = lent.bytes[2 << 20];
  EXPECT_EQ(gone, 0x1A);
  ASSERT_TRUE(source.LentBytesFailed());
  source.ReadAgainFrom(1000);
  std::string again;
  for (;;) {
    const ReadResult read = source.Read(buffer.data(), buffer.size());
    ASSERT_EQ(read.code, kNoError);
    if (read.count == 0) break;
    EXPECT_EQ(read.bytes, nullptr);
    again.append(reinterpret_cast<const char*>(buffer.data()), read.count);
  }
  EXPECT_EQ(again, bytes.substr(1000, cut - 1000));
}

// With a view lent, touches a page of an empty file: a bus error of its own.
[[noreturn]] void TouchAPageOutsideTheView(const host::File& file) {
  FileSource source(file);
  std::vector<std::uint8_t> buffer(64);
  if (source.Read(buffer.data(), buffer.size()).bytes == nullptr) std::_Exit(3);
  const int empty = ::memfd_create("empty", 0);
  void* const page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, empty, 0);
  if (page == MAP_FAILED) std::_Exit(4);
  (void)*static_cast<const volatile std::uint8_t*>(page);
  std::_Exit(0);
}

TEST_F(FileSourceTest, ABusErrorOutsideTheViewStillEndsTheProcess) {
  Open(std::string(10000, '1'));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's handler was there first; it reports the fault and ends.
  EXPECT_DEATH(TouchAPageOutsideTheView(file_), "BUS");
#else
  EXPECT_EXIT(TouchAPageOutsideTheView(file_), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

}  // namespace
}  // namespace digitrun
