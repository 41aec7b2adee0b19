// The report's way to the user when no dialog shows it: never into a file of
// the run, whole through a full pipe whose reader comes back, given up at its
// deadline on one whose reader never does, onto a terminal that is also the
// input, and naming the program without /proc. And FIFOs in place of the
// run's files, which must not leave the run waiting with no one to end it,
// nor fail a write that a slow reader would take.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>  // posix_openpt, grantpt, unlockpt, ptsname
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_checks.h"

extern char** environ;

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kOldOutput[] = "OLD";

// Runs the program from a shell that first applies the redirections. Wine is
// started directly: the launcher keeps standard error in a file of its own.
RunResult RunRedirected(const fs::path& directory, const std::string& redirections) {
  std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"};
  if (HostIsWindows()) {
    command.insert(command.end(), {"wine", ProgramPath().string()});
  } else {
    for (const std::string& word : DigitrunCommand()) command.push_back(word);
  }
  RunOptions options;
  options.directory = directory;
  return RunCommand(command, options);
}

using ReportPathTest = ProgramTest;

// Standard error on in.txt or out.txt, whichever step failed: the report
// lands in neither, and the file keeps what it held.
TEST_F(ReportPathTest, ReportNeverLandsInARunFileWhicheverStepFailed) {
  if (!HostIsWindows() && !LauncherPrefix().empty()) GTEST_SKIP() << "the launcher would write there too";
  const struct {
    const char* name;
    bool inputADirectory;  // else missing, or "1\n" when the report goes to in.txt
    const char* redirections;
    const char* file;  // that standard error is
  } cases[] = {
      {"no in.txt, standard error appended to out.txt", false, "2>>out.txt", "out.txt"},
      {"in.txt a directory, standard error appended to out.txt", true, "2>>out.txt", "out.txt"},
      {"no in.txt, both streams appended to out.txt", false, ">>out.txt 2>&1", "out.txt"},
      {"in.txt a directory, both streams appended to out.txt", true, ">>out.txt 2>&1", "out.txt"},
      {"out.txt a directory, standard error appended to in.txt", false, "2>>in.txt", "in.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(directory_ / "in.txt");
    fs::remove_all(directory_ / "out.txt");
    const bool intoInput = std::string(c.file) == "in.txt";
    if (intoInput) {
      directory_.Write("in.txt", "1\n");
      fs::create_directory(directory_ / "out.txt");
    } else {
      if (c.inputADirectory) fs::create_directory(directory_ / "in.txt");
      directory_.Write("out.txt", kOldOutput);
    }
    const RunResult result = RunRedirected(directory_.Path(), c.redirections);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(directory_.Read(c.file), intoInput ? "1\n" : kOldOutput);
  }
}

// An open descriptor, closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int Get() const { return descriptor_; }
  void Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
};

// The program's path, looked up in the PATH when it is a bare name.
std::string Resolved(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string entries = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= entries.size();) {
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const std::string candidate = entries.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// A process started with standard error on a descriptor of the test's, in
// the directory, with no graphical session, for as long as the test likes.
class StartedProgram {
 public:
  StartedProgram(const fs::path& directory, int standardError, std::vector<std::string> arguments) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=")) continue;
      environment.push_back(variable);
    }
    arguments[0] = Resolved(arguments[0]);  // before the fork, as a launcher may be a bare name
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string where = directory.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int nothing = ::open("/dev/null", O_RDWR);
      if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(nothing, 1) < 0 || ::dup2(standardError, 2) < 0 ||
          ::chdir(where.c_str()) != 0) {
        ::_exit(127);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  }
  ~StartedProgram() { Kill(); }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Ends it if it has not ended by itself, so that its ends of the pipes close.
  void Kill() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait(60s);
    }
  }

  // The exit status once it has ended within the limit, else -1.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !ended_) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        return -1;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Everything that can be read before the stream ends or stays silent for the limit.
std::string ReadUntilQuiet(int descriptor, std::chrono::milliseconds limit) {
  std::string text;
  for (;;) {
    pollfd entry{descriptor, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return text;
    char chunk[65536];
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return text;  // the end, or a terminal whose other side closed
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

using PosixReportPathTest = PosixProgramTest;

// A pipe with no room left: the bytes it holds, written through a write end
// that does not block, which is then left blocking or not as asked.
struct FullPipe {
  explicit FullPipe(bool blocking) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    reader = std::make_unique<Descriptor>(ends[0]);
    writer = std::make_unique<Descriptor>(ends[1]);
    const std::string filler(4096, 'x');
    for (;;) {
      const ssize_t put = ::write(writer->Get(), filler.data(), filler.size());
      if (put <= 0) break;
      filled += static_cast<std::size_t>(put);
    }
    for (;;) {  // the last bytes that fit, one at a time
      if (::write(writer->Get(), "x", 1) != 1) break;
      ++filled;
    }
    EXPECT_EQ(errno, EAGAIN);
    if (blocking) ::fcntl(writer->Get(), F_SETFL, ::fcntl(writer->Get(), F_GETFL) & ~O_NONBLOCK);
  }
  std::unique_ptr<Descriptor> reader;
  std::unique_ptr<Descriptor> writer;
  std::size_t filled = 0;
};

// A full pipe, blocking or not, whose reader comes back only later: the
// report waits for room and arrives whole, after what was there.
TEST_F(PosixReportPathTest, ReportWaitsForRoomOnAFullStandardError) {
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "not blocking");
    FullPipe pipe(blocking);
    ASSERT_TRUE(pipe.writer);
    StartedProgram program(directory_.Path(), pipe.writer->Get(), DigitrunCommand());
    pipe.writer->Close();
    std::this_thread::sleep_for(500ms);  // the run meets the full pipe meanwhile
    RunResult result;
    result.standardError = ReadUntilQuiet(pipe.reader->Get(), 10s);
    result.exitStatus = program.Wait(30s);
    ASSERT_GE(result.standardError.size(), pipe.filled);
    EXPECT_EQ(result.standardError.substr(0, pipe.filled), std::string(pipe.filled, 'x'));
    result.standardError.erase(0, pipe.filled);
    EXPECT_TRUE(InOutErrorReport(result, "File not found."));
  }
}

// A full pipe, blocking or not, that no one ever reads: the report is given
// up at its deadline, not a byte of it written, and the run ends with status
// 1. The limit is only there to end a run that would wait for ever.
class ReportWaitsOutItsDeadlineTest : public PosixProgramTest, public testing::WithParamInterface<bool> {};

TEST_P(ReportWaitsOutItsDeadlineTest, OnAStandardErrorThatNeverDrains) {
  FullPipe pipe(GetParam());
  ASSERT_TRUE(pipe.writer);
  StartedProgram program(directory_.Path(), pipe.writer->Get(), DigitrunCommand());
  pipe.writer->Close();
  EXPECT_EQ(program.Wait(30s), 1) << "the run did not end by itself";
  program.Kill();
  EXPECT_EQ(ReadUntilQuiet(pipe.reader->Get(), 1s), std::string(pipe.filled, 'x'));
}

std::string BlockingOrNot(const testing::TestParamInfo<bool>& blocking) {
  return blocking.param ? "Blocking" : "NotBlocking";
}
INSTANTIATE_TEST_SUITE_P(StandardError, ReportWaitsOutItsDeadlineTest, testing::Bool(), BlockingOrNot);

// A terminal that is in.txt too: the user reads the report there.
TEST_F(PosixReportPathTest, ReportGoesToATerminalThatIsAlsoTheInput) {
  const Descriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(terminal.Get(), 0) << std::strerror(errno);
  ASSERT_EQ(::grantpt(terminal.Get()), 0);
  ASSERT_EQ(::unlockpt(terminal.Get()), 0);
  const std::string side = ::ptsname(terminal.Get());
  Descriptor user(::open(side.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(user.Get(), 0) << std::strerror(errno);
  termios mode{};
  ASSERT_EQ(::tcgetattr(user.Get(), &mode), 0);
  ::cfmakeraw(&mode);  // CR LF passes as it is
  ASSERT_EQ(::tcsetattr(user.Get(), TCSANOW, &mode), 0);
  fs::create_symlink(side, directory_ / "in.txt");
  fs::create_directory(directory_ / "out.txt");
  RunResult result;
  {
    StartedProgram program(directory_.Path(), user.Get(), DigitrunCommand());
    result.exitStatus = program.Wait(30s);
  }
  user.Close();
  result.standardError = ReadUntilQuiet(terminal.Get(), 2s);
  EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
}

void WriteFileAt(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// Two small disks of their own, mounted for the test. Needs root.
class TwoDisks {
 public:
  explicit TwoDisks(const fs::path& under) : first_(under / "first"), second_(under / "second") {
    for (const fs::path& disk : {first_, second_}) {
      fs::create_directory(disk);
      if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=65536") != 0) {
        error_ = errno;
        return;
      }
      mounted_.push_back(disk);
    }
  }
  ~TwoDisks() {
    for (const fs::path& disk : mounted_) ::umount2(disk.c_str(), MNT_DETACH);
  }
  TwoDisks(const TwoDisks&) = delete;
  TwoDisks& operator=(const TwoDisks&) = delete;
  [[nodiscard]] int Error() const { return error_; }
  [[nodiscard]] const fs::path& First() const { return first_; }
  [[nodiscard]] const fs::path& Second() const { return second_; }

 private:
  fs::path first_;
  fs::path second_;
  std::vector<fs::path> mounted_;
  int error_ = 0;
};

// A file is known by its device and inode together: standard error on
// another disk, under the inode number of in.txt, is not in.txt.
TEST_F(PosixReportPathTest, ReportGoesToAFileOnAnotherDiskWithTheInputsInodeNumber) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (!LauncherPrefix().empty()) GTEST_SKIP() << "the launcher would write there too";
  const TwoDisks disks(directory_.Path());
  if (disks.Error() == EPERM) GTEST_SKIP() << "mounting is not permitted here";
  ASSERT_EQ(disks.Error(), 0) << std::strerror(disks.Error());
  // The first file of a fresh disk: the same inode number on both.
  WriteFileAt(disks.First() / "in.txt", "1\n");
  WriteFileAt(disks.Second() / "report", "");
  struct stat input {};
  struct stat error {};
  ASSERT_EQ(::stat((disks.First() / "in.txt").c_str(), &input), 0);
  ASSERT_EQ(::stat((disks.Second() / "report").c_str(), &error), 0);
  ASSERT_NE(input.st_dev, error.st_dev);
  if (input.st_ino != error.st_ino) GTEST_SKIP() << "this kernel numbers the disks' inodes apart";
  fs::create_directory(disks.First() / "out.txt");

  RunResult result = RunRedirected(disks.First(), "2>>" + (disks.Second() / "report").string());
  const Descriptor report(::open((disks.Second() / "report").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(report.Get(), 0) << std::strerror(errno);
  result.standardError = ReadUntilQuiet(report.Get(), 1s);
  EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
}

// Whether this process may run a command in a mount namespace of its own.
std::vector<std::string> WithoutProc(const std::string& script) {
  return {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "bash", "-c", "mount -t tmpfs none /proc && " + script,
          "bash"};
}

// Without /proc the system still knows the path it started the program from,
// and that, not argv[0], names it.
TEST_F(PosixReportPathTest, ReportNamesTheProgramWithoutProc) {
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' run-time in the program needs /proc";
#endif
  // An emulator or valgrind needs /proc itself, and tells the program its own story.
  if (!LauncherPrefix().empty()) GTEST_SKIP() << "the launcher stands between the system and the program";
  RunOptions options;
  options.directory = directory_.Path();
  if (RunCommand(WithoutProc("test ! -e /proc/self"), options).exitStatus != 0) {
    GTEST_SKIP() << "no mount namespace of its own for this process";
  }
  for (const char* start : {"exec \"$@\"", "exec -a elsewhere/another-name \"$@\""}) {
    SCOPED_TRACE(start);
    std::vector<std::string> command = WithoutProc(start);
    for (const std::string& word : DigitrunCommand()) command.push_back(word);
    EXPECT_TRUE(InOutErrorReport(RunCommand(command, options), "File not found."));
  }
}

// A FIFO out.txt that no one reads: the run cannot hand its results to anyone
// and says so at once, rather than wait with in.txt held for ever.
TEST_F(PosixReportPathTest, OutputFifoWithoutAReaderIsReportedAtOnce) {
  directory_.Write("in.txt", "1\n22\n");
  ASSERT_EQ(::mkfifo((directory_ / "out.txt").c_str(), 0666), 0) << std::strerror(errno);
  RunOptions options;
  options.timeout = 20s;
  EXPECT_TRUE(InOutErrorReport(Run(options), "I/O error 233."));
  EXPECT_EQ(directory_.Read("in.txt"), "1\n22\n");
}

// A FIFO out.txt whose reader is slow: each write waits until the reader
// makes room, however many results there are, and none fails because the
// pipe is full at the moment.
TEST_F(PosixReportPathTest, OutputFifoWithASlowReaderGetsEveryResult) {
  constexpr std::size_t kLines = 100000;  // a result each, more than a pipe holds
  std::string input;
  for (std::size_t i = 0; i < kLines; ++i) input += "a1\n";
  directory_.Write("in.txt", input);
  const fs::path output = directory_ / "out.txt";
  ASSERT_EQ(::mkfifo(output.c_str(), 0666), 0) << std::strerror(errno);
  const Descriptor reader(::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.Get(), 0) << std::strerror(errno);
  RunningProcess run(DigitrunCommand(), RunOptions{directory_.Path(), {}, false, 60s});
  std::this_thread::sleep_for(500ms);  // the run fills the pipe meanwhile
  const std::string results = ReadUntilQuiet(reader.Get(), 20s);
  EXPECT_TRUE(CompleteRun(run.Wait()));
  EXPECT_EQ(results.size(), kLines);
  EXPECT_EQ(results, std::string(kLines, '1'));
}

// A FIFO in.txt is read as its writer writes it: the run waits for a writer
// to come, touching nothing meanwhile, and then reads to the end.
TEST_F(PosixReportPathTest, InputFifoWaitsForItsWriter) {
  const fs::path input = directory_ / "in.txt";
  ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0) << std::strerror(errno);
  directory_.Write("out.txt", kOldOutput);
  RunningProcess run(DigitrunCommand(), RunOptions{directory_.Path(), {}, false, 30s});
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(run.Ended()) << "the run did not wait for a writer";
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput) << "out.txt was touched before in.txt was open";
  Descriptor writer(::open(input.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(writer.Get(), 0) << std::strerror(errno);
  ASSERT_EQ(::write(writer.Get(), "1\n22\n", 5), 5);
  writer.Close();
  EXPECT_TRUE(CompleteRun(run.Wait()));
  EXPECT_EQ(directory_.Read("out.txt"), "12");
}

}  // namespace
}  // namespace digitrun::e2e
