// Runs that fail: the exact report, status 1, and what "out.txt" holds after.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kOldOutput[] = "results of an earlier run: 31415";

using FailureTest = ProgramTest;

TEST_F(FailureTest, MissingInputChangesNothing) {
  ASSERT_TRUE(InOutErrorReport(Run(), "File not found."));
  EXPECT_FALSE(directory_.Has("out.txt")) << "out.txt was created";

  directory_.Write("out.txt", kOldOutput);
  ASSERT_TRUE(InOutErrorReport(Run(), "File not found."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

TEST_F(FailureTest, OutputThatIsADirectoryIsDenied) {
  directory_.Write("in.txt", "12\n");
  fs::create_directory(directory_ / "out.txt");
  ASSERT_TRUE(InOutErrorReport(Run(), "File access denied."));
  EXPECT_TRUE(fs::is_directory(directory_ / "out.txt"));
  EXPECT_TRUE(fs::is_empty(directory_ / "out.txt"));
}

TEST_F(FailureTest, InputThatIsADirectoryIsDeniedBeforeOutputIsTouched) {
  fs::create_directory(directory_ / "in.txt");
  ASSERT_TRUE(InOutErrorReport(Run(), "File access denied."));
  EXPECT_FALSE(directory_.Has("out.txt")) << "out.txt was created";

  directory_.Write("out.txt", kOldOutput);
  ASSERT_TRUE(InOutErrorReport(Run(), "File access denied."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

// The input is held for reading when the output is opened, so one file under
// both names cannot be emptied under the reader.
TEST_F(FailureTest, InputAndOutputThatAreOneFileAreASharingViolation) {
  const std::string input = "12345\n678\n";
  const struct {
    const char* name;
    void (*link)(const fs::path& directory);
  } cases[] = {
      {"out.txt a symbolic link to in.txt",
       [](const fs::path& d) { fs::create_symlink("in.txt", d / "out.txt"); }},
      {"in.txt a symbolic link to out.txt",
       [](const fs::path& d) {
         fs::rename(d / "in.txt", d / "out.txt");
         fs::create_symlink("out.txt", d / "in.txt");
       }},
      {"in.txt and out.txt hard links of one file",
       [](const fs::path& d) { fs::create_hard_link(d / "in.txt", d / "out.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(directory_ / "in.txt");
    fs::remove(directory_ / "out.txt");
    directory_.Write("in.txt", input);
    c.link(directory_.Path());
    ASSERT_TRUE(InOutErrorReport(Run(), "I/O error 32."));
    EXPECT_EQ(directory_.Read("in.txt"), input);
  }
}

// Holds an advisory lock on a file of the directory, as another process would.
class HeldLock {
 public:
  HeldLock(const fs::path& path, int kind) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (descriptor_ < 0 || ::flock(descriptor_, kind | LOCK_NB) != 0) {
      ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
    }
  }
  ~HeldLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int descriptor_;
};

using PosixFailureTest = PosixProgramTest;

TEST_F(PosixFailureTest, OutputLockedElsewhereKeepsItsContent) {
  directory_.Write("in.txt", "1\n22\n");
  directory_.Write("out.txt", kOldOutput);
  for (const int kind : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(kind == LOCK_EX ? "exclusive lock" : "shared lock");
    const HeldLock lock(directory_ / "out.txt", kind);
    ASSERT_TRUE(InOutErrorReport(Run(), "I/O error 32."));
    EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
  }
  ASSERT_TRUE(CompleteRun(Run())) << "the lock outlived its holder";
  EXPECT_EQ(directory_.Read("out.txt"), "12");
}

TEST_F(PosixFailureTest, InputLockedByAWriterLeavesOutputUntouched) {
  directory_.Write("in.txt", "1\n22\n");
  const HeldLock lock(directory_ / "in.txt", LOCK_EX);
  ASSERT_TRUE(InOutErrorReport(Run(), "I/O error 32."));
  EXPECT_FALSE(directory_.Has("out.txt")) << "out.txt was created";

  directory_.Write("out.txt", kOldOutput);
  ASSERT_TRUE(InOutErrorReport(Run(), "I/O error 32."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

TEST_F(PosixFailureTest, UnreadableInputIsDeniedBeforeOutputIsTouched) {
  directory_.Write("in.txt", "1\n22\n");
  fs::permissions(directory_ / "in.txt", fs::perms::none);
  directory_.Write("out.txt", kOldOutput);
  ASSERT_TRUE(InOutErrorReport(RunUnprivileged(), "File access denied."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

TEST_F(PosixFailureTest, ReadOnlyOutputIsDeniedAndKeepsItsContent) {
  directory_.Write("in.txt", "1\n22\n");
  directory_.Write("out.txt", kOldOutput);
  fs::permissions(directory_ / "out.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(InOutErrorReport(RunUnprivileged(), "File access denied."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

// Without a display that answers, the report goes to standard error at once.
TEST_F(PosixFailureTest, UnreachableDisplayFallsBackToStandardError) {
  directory_.Write("in.txt", "1\n");
  fs::create_directory(directory_ / "out.txt");
  const struct {
    const char* name;
    std::optional<std::string> display;
    std::optional<std::string> wayland;
  } cases[] = {
      {"no session", std::nullopt, std::nullopt},
      {"X display that nobody serves", ":4711", std::nullopt},
      {"Wayland display that nobody serves", std::nullopt, "wayland-4711"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.environment = {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}};
    EXPECT_TRUE(InOutErrorReport(Run(options), "File access denied."));
  }
}

}  // namespace
}  // namespace digitrun::e2e
