// Odd things in place of a plain "in.txt": a FIFO, a symbolic link loop, and a
// file that grows or shrinks while it is read. Each gives a right result or
// the exact report, and none hangs or crashes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

using namespace std::chrono_literals;

// Opens the FIFO for writing once the program has opened it for reading.
int OpenFifoWriter(const std::filesystem::path& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
      ::fcntl(descriptor, F_SETFL, 0);  // blocking from here on
      return descriptor;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(1ms);
  }
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

TEST(OddInputTest, AFifoIsReadToTheEndWhenItsWriterCloses) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkfifo((scratch / "in.txt").c_str(), 0600), 0);
  std::mt19937 random(51);
  // Nothing at all, a little, and more than a pipe holds, in pieces of odd
  // sizes with pauses, so that reads return short and split line ends.
  for (const std::size_t size : {std::size_t{0}, std::size_t{40}, std::size_t{600000}}) {
    const std::string input = MakeInput(size, static_cast<std::uint32_t>(size), 60);
    RunningProcess child(DigitrunCommand(), {.directory = scratch.Path(), .timeout = 30s});
    const int writer = OpenFifoWriter(scratch / "in.txt");
    ASSERT_GE(writer, 0) << "the program never opened the FIFO";
    for (std::size_t at = 0; at < input.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 9000, input.size() - at);
      ASSERT_TRUE(WriteAll(writer, std::string_view(input).substr(at, piece)));
      at += piece;
      if (random() % 8 == 0) std::this_thread::sleep_for(200us);
    }
    ::close(writer);
    const RunResult outcome = child.Wait();
    EXPECT_TRUE(EndedCleanly(outcome)) << size << " bytes";
    EXPECT_EQ(ReadFile(scratch / "out.txt"), testing::ReferenceOutput(input)) << size << " bytes";
  }
}

TEST(OddInputTest, ASymbolicLinkLoopIsReportedAndOutTxtKept) {
  ScratchDirectory scratch;
  WriteFile(scratch / "out.txt", "kept");
  std::filesystem::create_symlink("in.txt", scratch / "in.txt");
  EXPECT_TRUE(EndedWithReport(RunDigitrun({.directory = scratch.Path()}), "EInOutError", "I/O error 1921."));
  EXPECT_EQ(ReadFile(scratch / "out.txt"), "kept");

  std::filesystem::remove(scratch / "in.txt");
  std::filesystem::create_symlink("other.txt", scratch / "in.txt");
  std::filesystem::create_symlink("in.txt", scratch / "other.txt");
  EXPECT_TRUE(EndedWithReport(RunDigitrun({.directory = scratch.Path()}), "EInOutError", "I/O error 1921."));
  EXPECT_EQ(ReadFile(scratch / "out.txt"), "kept");
}

// Another process appends to or cuts "in.txt" while the program reads it. The
// program must give the right output for some leading part of what the file
// held, and end with status 0.
class ChangingInputTest : public ::testing::Test {
 protected:
  void ExpectSomeLeadingPart(const RunResult& outcome, std::string_view content, int round) {
    EXPECT_TRUE(EndedCleanly(outcome)) << "round " << round;
    const std::string out = ReadFile(scratch_ / "out.txt").value_or("<missing>");
    EXPECT_TRUE(IsOutputOfSomeLeadingPart(content, out)) << "round " << round << ": " << out.size() << " bytes";
  }
  ScratchDirectory scratch_;
};

TEST_F(ChangingInputTest, AFileThatGrowsWhileItIsRead) {
  std::mt19937 random(61);
  for (int round = 0; round < 12; ++round) {
    const std::string content = MakeInput(3 << 20, static_cast<std::uint32_t>(round), 60, true);
    const std::size_t initial = content.size() / 3 + random() % 1000;
    WriteFile(scratch_ / "in.txt", content.substr(0, initial));
    const int appender = ::open((scratch_ / "in.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appender, 0);
    RunningProcess child(DigitrunCommand(), {.directory = scratch_.Path(), .timeout = 30s});
    for (std::size_t at = initial; at < content.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 70000, content.size() - at);
      ASSERT_TRUE(WriteAll(appender, std::string_view(content).substr(at, piece)));
      at += piece;
    }
    ::close(appender);
    ExpectSomeLeadingPart(child.Wait(), content, round);
  }
}

TEST_F(ChangingInputTest, AFileThatIsCutShortWhileItIsRead) {
  std::mt19937 random(71);
  for (int round = 0; round < 12; ++round) {
    const std::string content = MakeInput(4 << 20, static_cast<std::uint32_t>(100 + round), 60, true);
    WriteFile(scratch_ / "in.txt", content);
    RunningProcess child(DigitrunCommand(), {.directory = scratch_.Path(), .timeout = 30s});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    ASSERT_EQ(::truncate((scratch_ / "in.txt").c_str(), static_cast<off_t>(random() % content.size())), 0);
    ExpectSomeLeadingPart(child.Wait(), content, round);
  }
}

}  // namespace
}  // namespace digitrun::faults
