// A disk that fills while "out.txt" is written: the run must report it with
// status 1 and leave a leading part of the right text. A failed write keeps
// the system's code ("I/O error 112."); a write that is accepted but takes no
// byte is the run-time's "Disk full.".

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "fault_support.h"
#include "reference_model.h"

namespace digitrun::faults {
namespace {

// A small RAM disk, mounted for the test's lifetime. Needs root.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path at, std::size_t bytes) : path_(std::move(at)) {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] int Error() const { return error_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  int error_ = 0;
};

class DiskFullTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch_;
};

// Outputs larger and smaller than the writer's buffer, on disks that take
// part of them: the failure comes at a write inside the loop or only at the
// final write-out.
TEST_F(DiskFullTest, AFullDiskIsReportedAndOutTxtIsALeadingPart) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root; the shim test covers this";
  struct Case {
    std::size_t inputBytes;
    std::size_t diskBytes;
  };
  const Case cases[] = {{2 << 20, 4096}, {2 << 20, 40960}, {2 << 20, 65536}, {2 << 20, 102400},
                        {400000, 4096}, {400000, 8192}};
  for (const Case& disk : cases) {
    const std::string input = MakeInput(disk.inputBytes, 7, 24);
    const std::string expected = testing::ReferenceOutput(input);
    ASSERT_GT(expected.size(), disk.diskBytes);
    WriteFile(scratch_ / "source.txt", input);
    const std::filesystem::path mountPoint = scratch_ / ("disk" + std::to_string(disk.diskBytes));
    SmallDisk small(mountPoint, disk.diskBytes);
    // Root in a container without the right to mount: the shim test stands in.
    if (small.Error() == EPERM) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_TRUE(small.Mounted()) << "mount failed: " << std::strerror(small.Error());
    // The input lies outside the small disk, so all of it is for "out.txt".
    std::filesystem::create_symlink(scratch_ / "source.txt", mountPoint / "in.txt");

    const RunResult outcome = RunDigitrun({.directory = mountPoint});
    EXPECT_TRUE(EndedWithReport(outcome, "EInOutError", "I/O error 112."));
    const std::string out = ReadFile(mountPoint / "out.txt").value_or("<missing>");
    EXPECT_TRUE(StartsWith(expected, out)) << "output is not a leading part, disk " << disk.diskBytes;
    EXPECT_GT(out.size(), 0U) << "the disk had room for part of the output";
    EXPECT_LE(out.size(), disk.diskBytes);
  }
}

// The same through the shim, at exact byte counts: out.txt holds exactly the
// bytes the disk took. A write that the cut falls into takes part of its
// bytes, and the run goes on with the rest, which meets the failure.
TEST_F(DiskFullTest, WritesCutOffAtAnyByteLeaveExactlyTheBytesTaken) {
  const std::string big = MakeInput(2 << 20, 11, 24);
  const std::string small = MakeInput(30000, 12, 24);
  struct Case {
    const std::string* input;
    long limit;
  };
  const Case cases[] = {{&big, 0},     {&big, 1},     {&big, 4095},  {&big, 65535}, {&big, 65536},
                        {&big, 65537}, {&big, 99999}, {&small, 0},   {&small, 1},   {&small, 2000}};
  const struct {
    const char* error;  // of the write that fails, 0 for one that takes no byte
    const char* message;
  } failures[] = {{"28", "I/O error 112."}, {"122", "I/O error 112."}, {"0", "Disk full."}};  // ENOSPC, EDQUOT
  for (const auto& failure : failures) {
    for (const Case& cut : cases) {
      SCOPED_TRACE(std::string("errno ") + failure.error + ", limit " + std::to_string(cut.limit));
      const std::string expected = testing::ReferenceOutput(*cut.input);
      ASSERT_LT(static_cast<std::size_t>(cut.limit), expected.size());
      WriteFile(scratch_ / "in.txt", *cut.input);
      const RunResult outcome =
          RunDigitrun({.directory = scratch_.Path(),
                       .environment = ShimEnvironment({{"DIGITRUN_FAULT_WRITE_LIMIT", std::to_string(cut.limit)},
                                                       {"DIGITRUN_FAULT_WRITE_ERRNO", failure.error}})});
      EXPECT_TRUE(EndedWithReport(outcome, "EInOutError", failure.message));
      EXPECT_EQ(ReadFile(scratch_ / "out.txt"), expected.substr(0, static_cast<std::size_t>(cut.limit)));
    }
  }
}

TEST_F(DiskFullTest, AFailedCloseIsReportedThoughEveryByteWasWritten) {
  const std::string input = MakeInput(200000, 13, 24);
  WriteFile(scratch_ / "in.txt", input);
  const RunResult outcome = RunDigitrun(
      {.directory = scratch_.Path(), .environment = ShimEnvironment({{"DIGITRUN_FAULT_CLOSE_ERRNO", "5"}})});
  EXPECT_TRUE(EndedWithReport(outcome, "EInOutError", "I/O error 1117."));
  EXPECT_EQ(ReadFile(scratch_ / "out.txt"), testing::ReferenceOutput(input));
}

}  // namespace
}  // namespace digitrun::faults
