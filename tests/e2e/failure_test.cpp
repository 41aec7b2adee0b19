// Runs that fail: the exact report, status 1, and what "out.txt" holds after.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kOldOutput[] = "results of an earlier run: 31415";

using FailureTest = ProgramTest;
using PosixFailureTest = PosixProgramTest;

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

// What makes a step fail, and the report it gives. make sets it up in the
// directory; what it returns holds the refusal until the run has ended.
struct Refusal {
  const char* name;
  const char* message;
  bool linuxOnly;
  bool unprivileged;  // the run is made as uid 65534
  std::function<std::shared_ptr<HeldLock>(const ScratchDirectory&)> make;
};

constexpr char kInput[] = "1\n22\n";

// Nothing is touched before in.txt is open: no out.txt is created, and an old
// one stays exactly as it was.
TEST_F(FailureTest, RefusedInputLeavesOutputAsItWas) {
  const Refusal refusals[] = {
      {"in.txt missing", "File not found.", false, false, [](const ScratchDirectory&) { return nullptr; }},
      {"in.txt a directory", "File access denied.", false, false,
       [](const ScratchDirectory& d) {
         fs::create_directory(d / "in.txt");
         return nullptr;
       }},
      {"in.txt locked by a writer", "I/O error 32.", true, false,
       [](const ScratchDirectory& d) {
         d.Write("in.txt", kInput);
         return std::make_shared<HeldLock>(d / "in.txt", LOCK_EX);
       }},
      {"in.txt unreadable", "File access denied.", true, true,
       [](const ScratchDirectory& d) {
         d.Write("in.txt", kInput);
         fs::permissions(d / "in.txt", fs::perms::none);
         return nullptr;
       }},
  };
  for (const Refusal& refusal : refusals) {
    if (refusal.linuxOnly && HostIsWindows()) continue;
    for (const bool outputExisted : {false, true}) {
      SCOPED_TRACE(std::string(refusal.name) + (outputExisted ? ", an old out.txt" : ", no out.txt"));
      fs::remove_all(directory_ / "in.txt");
      fs::remove_all(directory_ / "out.txt");
      if (outputExisted) directory_.Write("out.txt", kOldOutput);
      const std::shared_ptr<HeldLock> hold = refusal.make(directory_);
      ASSERT_TRUE(InOutErrorReport(refusal.unprivileged ? RunUnprivileged() : Run(), refusal.message));
      if (outputExisted) {
        EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
      } else {
        EXPECT_FALSE(directory_.Has("out.txt")) << "out.txt was created";
      }
    }
  }
}

// An out.txt that cannot be opened keeps its content; once the refusal is
// gone, the next run replaces it.
TEST_F(PosixFailureTest, RefusedOutputKeepsItsContent) {
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const Refusal refusals[] = {
      {"out.txt locked exclusively elsewhere", "I/O error 32.", true, false,
       [](const ScratchDirectory& d) { return std::make_shared<HeldLock>(d / "out.txt", LOCK_EX); }},
      {"out.txt locked shared elsewhere", "I/O error 32.", true, false,
       [](const ScratchDirectory& d) { return std::make_shared<HeldLock>(d / "out.txt", LOCK_SH); }},
      {"out.txt read-only", "File access denied.", true, true,
       [readOnly](const ScratchDirectory& d) {
         fs::permissions(d / "out.txt", readOnly);
         return nullptr;
       }},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    fs::remove_all(directory_ / "out.txt");
    directory_.Write("in.txt", kInput);
    directory_.Write("out.txt", kOldOutput);
    std::shared_ptr<HeldLock> hold = refusal.make(directory_);
    ASSERT_TRUE(InOutErrorReport(refusal.unprivileged ? RunUnprivileged() : Run(), refusal.message));
    EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
    hold.reset();
    if (refusal.unprivileged) continue;  // the read-only mode outlives the run
    ASSERT_TRUE(CompleteRun(Run())) << "the refusal outlived its holder";
    EXPECT_EQ(directory_.Read("out.txt"), "12");
  }
}

TEST_F(FailureTest, OutputThatIsADirectoryIsDenied) {
  directory_.Write("in.txt", "12\n");
  fs::create_directory(directory_ / "out.txt");
  ASSERT_TRUE(InOutErrorReport(Run(), "File access denied."));
  EXPECT_TRUE(fs::is_directory(directory_ / "out.txt"));
  EXPECT_TRUE(fs::is_empty(directory_ / "out.txt"));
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

// Whether some process holds an exclusive flock on the file, as /proc/locks
// lists them ("1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF").
// Looking there takes no lock, so it cannot disturb the holder.
bool ExclusivelyLocked(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const std::string inode = std::to_string(info.st_ino);
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, device;
    if (words >> number >> kind >> mode >> access >> pid >> device && kind == "FLOCK" && access == "WRITE" &&
        device.substr(device.rfind(':') + 1) == inode) {
      return true;
    }
  }
  return false;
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

// Two runs in one directory: the second may not empty the first's output.
TEST_F(PosixFailureTest, SecondRunFailsWhileTheFirstHoldsTheOutput) {
  // A pipe as "in.txt" keeps the first run waiting, both files held, for as
  // long as the test likes. Opened read-write here, it never blocks and lets
  // both runs open it at once.
  const fs::path input = directory_ / "in.txt";
  ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0) << std::strerror(errno);
  const int writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  ASSERT_TRUE(WriteAll(writer, "1\n22\n"));

  RunOptions options;
  options.directory = directory_.Path();
  RunningProcess first(DigitrunCommand(), options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ExclusivelyLocked(directory_ / "out.txt") && !first.Ended() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(first.Ended()) << "the first run did not wait for its input";
  ASSERT_TRUE(ExclusivelyLocked(directory_ / "out.txt")) << "the first run took no lock on out.txt";

  EXPECT_TRUE(InOutErrorReport(Run(), "I/O error 32."));

  ASSERT_TRUE(WriteAll(writer, "333"));
  ::close(writer);
  EXPECT_TRUE(CompleteRun(first.Wait()));
  EXPECT_EQ(directory_.Read("out.txt"), "123") << "the first run's output was disturbed";
}

// Both files FIFOs: the run holds out.txt and waits for its input, until
// out.txt's reader has gone away, and the results then meet a closed pipe.
// What the test does meanwhile (while the run waits) is duringTheRun.
RunResult RunIntoAPipeThatCloses(const ScratchDirectory& directory, const std::vector<std::string>& command,
                                 const std::function<void()>& duringTheRun) {
  const fs::path input = directory / "in.txt";
  const fs::path output = directory / "out.txt";
  if (::mkfifo(input.c_str(), 0666) != 0 || ::mkfifo(output.c_str(), 0666) != 0) {
    ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    return {};
  }
  // Read-write, so that the run's open never waits; a reader of out.txt, so
  // that the run can open it for writing.
  const int writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0 || reader < 0) {
    ADD_FAILURE() << "open: " << std::strerror(errno);
    return {};
  }
  RunOptions options;
  options.directory = directory.Path();
  RunningProcess run(command, options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ExclusivelyLocked(output) && !run.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(run.Ended()) << "the run did not wait for its input";
  EXPECT_TRUE(ExclusivelyLocked(output)) << "the run took no lock on out.txt";
  duringTheRun();
  ::close(reader);
  EXPECT_TRUE(WriteAll(writer, "1\n22\n"));
  ::close(writer);
  return run.Wait();
}

// Never ended by SIGPIPE: the write fails and is reported.
TEST_F(PosixFailureTest, OutputPipeWhoseReaderLeftIsABrokenPipe) {
  const RunResult result = RunIntoAPipeThatCloses(directory_, DigitrunCommand(), [] {});
  EXPECT_EQ(result.signal, 0) << "killed by a signal";
  EXPECT_TRUE(InOutErrorReport(result, "I/O error 109."));
}

// A program file removed while it runs (as an upgrade does) keeps its name.
TEST_F(PosixFailureTest, ReportNamesAProgramRemovedDuringTheRunByItsName) {
  const fs::path copy = directory_ / "installed" / ProgramModuleName();
  fs::create_directory(copy.parent_path());
  fs::copy_file(ProgramPath(), copy);
  std::vector<std::string> command = LauncherPrefix();
  command.push_back(copy.string());
  const RunResult result = RunIntoAPipeThatCloses(directory_, command, [&copy] { fs::remove(copy); });
  EXPECT_FALSE(fs::exists(copy));
  // InOutErrorReport expects the module name of the program under test.
  EXPECT_TRUE(InOutErrorReport(result, "I/O error 109."));
}

// Runs the program from a shell that first applies the redirections, such as
// "<&- 2>&-" to start it with standard input and error closed.
RunResult RunWithStreams(const ScratchDirectory& directory, const std::string& redirections) {
  std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"};
  for (const std::string& word : DigitrunCommand()) command.push_back(word);
  RunOptions options;
  options.directory = directory.Path();
  return RunCommand(command, options);
}

// A standard stream that is closed at the start would give its number to a
// run file, and the report written "to standard error" would go into it.
TEST_F(PosixFailureTest, ReportNeverGoesIntoARunFileWhateverTheStandardStreams) {
  // A launcher such as valgrind needs the streams for itself.
  if (!LauncherPrefix().empty()) GTEST_SKIP() << "the streams would be closed for the launcher too";
  // A read of it fails at once: a failure after both files are open.
  fs::create_symlink("/proc/self/mem", directory_ / "in.txt");
  const struct {
    const char* redirections;
    bool reportOnStandardError;  // standard error is left to the test
  } cases[] = {
      {"<&- 2>&-", false}, {">&- 2>&-", false}, {"<&- >&- 2>&-", false},
      {"<&- >&-", true},   {"2>&-", false},     {"2>out.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirections);
    fs::remove(directory_ / "out.txt");
    const RunResult result = RunWithStreams(directory_, c.redirections);
    if (c.reportOnStandardError) {
      EXPECT_TRUE(InOutErrorReport(result, "I/O error 1117."));
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError, "");
    }
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(directory_.Read("out.txt"), std::optional<std::string>("")) << "out.txt holds more than results";
  }
}

// Standard error on an out.txt that the run fails to open (another holds it).
TEST_F(PosixFailureTest, ReportNeverGoesIntoAnOutputThatTheRunCouldNotOpen) {
  if (!LauncherPrefix().empty()) GTEST_SKIP() << "the launcher would write to out.txt too";
  directory_.Write("in.txt", "1\n22\n");
  directory_.Write("out.txt", kOldOutput);
  const HeldLock lock(directory_ / "out.txt", LOCK_EX);
  const RunResult result = RunWithStreams(directory_, "2>>out.txt");
  EXPECT_EQ(result.exitStatus, 1);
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
