// Which dialog program shows the report: one found in an absolute PATH entry
// only, never in the run's directory; the next one only when one could not be
// started, never after one that ran and failed.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;

// An X display that answers every connection's setup in full, refusing it:
// a server that is there. Listens under the abstract name and the path that
// a client tries, on the first free display number from 120 on.
class AnsweringXDisplay {
 public:
  AnsweringXDisplay() {
    for (int number = 120; number < 240 && sockets_.empty(); ++number) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      if (fs::exists(fs::symlink_status(path))) continue;
      const int abstract = Listen(std::string(1, '\0') + path);
      if (abstract < 0) continue;
      const int named = Listen(path);
      if (named < 0) {
        ::close(abstract);
        continue;
      }
      sockets_ = {abstract, named};
      path_ = path;
      display_ = std::string(":").append(std::to_string(number));
    }
    if (sockets_.empty()) {
      ADD_FAILURE() << "no free X display number";
      return;
    }
    server_ = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
  }
  ~AnsweringXDisplay() {
    if (server_.joinable()) {
      server_.request_stop();
      server_.join();
    }
    for (const int socket : sockets_) ::close(socket);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  AnsweringXDisplay(const AnsweringXDisplay&) = delete;
  AnsweringXDisplay& operator=(const AnsweringXDisplay&) = delete;

  [[nodiscard]] const std::string& Display() const { return display_; }

 private:
  static int Listen(const std::string& name) {
    std::error_code ignored;
    fs::create_directories("/tmp/.X11-unix", ignored);
    fs::permissions("/tmp/.X11-unix", fs::perms::all | fs::perms::sticky_bit, ignored);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::listen(socket, 16) == 0) {
      return socket;
    }
    if (socket >= 0) ::close(socket);
    return -1;
  }

  // Reads the setup's fixed part, then sends a whole refusal in the client's
  // byte order: status 0, a reason of 4 bytes, protocol 11.0, one word more.
  static void Answer(int connection) {
    char setup[12];
    std::size_t got = 0;
    while (got < sizeof setup) {
      pollfd entry{connection, POLLIN, 0};
      if (::poll(&entry, 1, 5000) <= 0) return;
      const ssize_t part = ::recv(connection, setup + got, sizeof setup - got, 0);
      if (part <= 0) return;
      got += static_cast<std::size_t>(part);
    }
    const bool little = setup[0] == 'l';
    const char refusal[12] = {0, 4, little ? '\x0B' : '\0', little ? '\0' : '\x0B', 0, 0, little ? '\x01' : '\0',
                              little ? '\0' : '\x01', 'n', 'o', 'p', 'e'};
    ::send(connection, refusal, sizeof refusal, MSG_NOSIGNAL);
  }

  void Serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd entries[2] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}};
      if (::poll(entries, 2, 50) <= 0) continue;
      for (const pollfd& entry : entries) {
        if ((entry.revents & POLLIN) == 0) continue;
        const int connection = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        ::close(connection);
      }
    }
  }

  std::vector<int> sockets_;
  std::string path_;
  std::string display_;
  std::jthread server_;
};

// A dialog program under that name in the directory that notes its own
// name in the file ran (the last one run is there) and ends with the status.
void WriteDialogStub(const fs::path& directory, const std::string& name, int status, const fs::path& ran) {
  fs::create_directories(directory);
  const fs::path stub = directory / name;
  std::FILE* file = std::fopen(stub.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "#!/bin/sh\necho '%s' > '%s'\nexit %d\n", stub.c_str(), ran.c_str(), status);
  std::fclose(file);
  fs::permissions(stub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

class DialogProgramTest : public PosixProgramTest {
 protected:
  void SetUp() override {
    PosixProgramTest::SetUp();
    if (IsSkipped()) return;
    directory_.Write("in.txt", "1\n");
    fs::create_directory(directory_ / "out.txt");
  }

  // Runs with the display there and PATH as given; the dialog program that
  // ran, if any, is in ran. The program under test, or the command given.
  RunResult RunWithPath(const std::string& path, const std::vector<std::string>& command = {}) const {
    RunOptions options;
    options.directory = directory_.Path();
    options.timeout = std::chrono::seconds(30);
    options.environment = {{"DISPLAY", display_.Display()}, {"PATH", path}, {"XAUTHORITY", "/nonexistent"}};
    return RunCommand(command.empty() ? DigitrunCommand() : command, options);
  }
  [[nodiscard]] std::optional<std::string> Ran() const { return directory_.Read("ran"); }

  AnsweringXDisplay display_;
  const fs::path ran_ = directory_ / "ran";
};

// The run's directory holds data: a zenity there, or in a directory named
// relative to it, is never run, whatever PATH says.
TEST_F(DialogProgramTest, OnlyAbsolutePathEntriesAreSearched) {
  const fs::path installed = directory_ / "installed";
  WriteDialogStub(directory_.Path(), "zenity", 0, ran_);
  WriteDialogStub(directory_ / "bin", "zenity", 0, ran_);
  WriteDialogStub(installed, "zenity", 0, ran_);
  const struct {
    const char* path;
    bool installedOneShows;  // else none is found, and the report goes to standard error
  } cases[] = {
      {"", false},
      {":", false},
      {".", false},
      {"bin", false},
      {"::bin:.", true},  // then the installed one, after them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("PATH=") + c.path);
    fs::remove(ran_);
    std::string path = c.path;
    if (c.installedOneShows) path.append(":").append(installed.string());
    const RunResult result = RunWithPath(path);
    if (c.installedOneShows) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError, "");
      EXPECT_EQ(Ran(), (installed / "zenity").string() + "\n");
    } else {
      EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
      EXPECT_EQ(Ran(), std::nullopt) << "a program of the run's directory was run";
    }
  }
}

// A dialog program that ran and failed may have shown nothing: the report goes
// to standard error, and no second dialog follows. One that could not be
// started (none of that name, or not executable) hands over to the next.
TEST_F(DialogProgramTest, TheNextProgramIsTriedOnlyWhenOneCouldNotBeStarted) {
  const fs::path bin = directory_ / "bin";
  WriteDialogStub(bin, "xmessage", 0, ran_);
  enum class Zenity { kNone, kNotExecutable, kFails };
  const struct {
    const char* name;
    Zenity zenity;
  } cases[] = {
      {"no zenity, no kdialog", Zenity::kNone},
      {"a zenity that may not be executed", Zenity::kNotExecutable},
      {"a zenity that fails", Zenity::kFails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ran_);
    fs::remove(bin / "zenity");
    if (c.zenity != Zenity::kNone) WriteDialogStub(bin, "zenity", c.zenity == Zenity::kFails ? 1 : 0, ran_);
    if (c.zenity == Zenity::kNotExecutable) {
      fs::permissions(bin / "zenity", fs::perms::owner_read | fs::perms::owner_write);
    }
    const RunResult result = RunWithPath(bin.string() + ":/nonexistent");
    if (c.zenity == Zenity::kFails) {
      EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
      EXPECT_EQ(Ran(), (bin / "zenity").string() + "\n") << "a second dialog followed the one that failed";
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError, "");
      EXPECT_EQ(Ran(), (bin / "xmessage").string() + "\n");
    }
  }
}

// kdialog takes a text for rich text when it holds a tag or an entity, and
// has no switch against it: a report whose program name holds "&" or "<"
// skips it for xmessage, one without them is shown by it.
TEST_F(DialogProgramTest, KdialogShowsOnlyAReportWithoutMarkup) {
  const fs::path bin = directory_ / "bin";
  WriteDialogStub(bin, "kdialog", 0, ran_);
  WriteDialogStub(bin, "xmessage", 0, ran_);
  const struct {
    const char* program;
    const char* shownBy;
  } cases[] = {
      {"digitrun", "kdialog"},
      {"digit&run", "xmessage"},
      {"digit<run", "xmessage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(ran_);
    const fs::path copy = directory_ / "installed" / c.program;
    fs::create_directories(copy.parent_path());
    fs::remove(copy);
    fs::copy_file(ProgramPath(), copy);
    std::vector<std::string> command = LauncherPrefix();
    command.push_back(copy.string());
    const RunResult result = RunWithPath(bin.string(), command);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(Ran(), (bin / c.shownBy).string() + "\n");
  }
}

}  // namespace
}  // namespace digitrun::e2e
