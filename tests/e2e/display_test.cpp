// A failure report where a graphical session is named but cannot show it:
// the report must reach standard error, and the run must end by itself.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "run_checks.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;

enum class Server {
  kNeverAnswers,  // takes connections into its queue and never looks at them
  kClosesAtOnce,  // accepts each connection and closes it unanswered
};

// A listening local socket, at a path or under an abstract name (a leading
// NUL), that behaves as a display server gone wrong.
class BrokenServer {
 public:
  BrokenServer(const std::string& name, Server behaviour) : name_(name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0) {
      Stop();
      return;
    }
    bound_ = true;
    if (behaviour == Server::kClosesAtOnce) {
      closer_ = std::jthread([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
          pollfd entry{socket_, POLLIN, 0};
          if (::poll(&entry, 1, 50) <= 0) continue;
          const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
          if (connection >= 0) ::close(connection);
        }
      });
    }
  }
  ~BrokenServer() { Stop(); }
  BrokenServer(const BrokenServer&) = delete;
  BrokenServer& operator=(const BrokenServer&) = delete;

  [[nodiscard]] bool Bound() const { return bound_; }

 private:
  void Stop() {
    if (closer_.joinable()) {
      closer_.request_stop();
      closer_.join();
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (bound_ && name_[0] != '\0') ::unlink(name_.c_str());
    bound_ = false;
  }

  std::string name_;
  int socket_ = -1;
  bool bound_ = false;
  std::jthread closer_;
};

// A local X display, under both the abstract name and the path that a
// client tries, on the first display number from 79 on that is free.
class BrokenXDisplay {
 public:
  explicit BrokenXDisplay(Server behaviour) {
    const fs::path directory = "/tmp/.X11-unix";
    if (!fs::exists(directory)) {
      fs::create_directory(directory);
      fs::permissions(directory, fs::perms::all | fs::perms::sticky_bit);
    }
    for (int number = 79; number < 200; ++number) {
      char display[16];
      std::snprintf(display, sizeof display, ":%d", number);
      const std::string path = directory.string() + "/X" + (display + 1);
      if (fs::exists(fs::symlink_status(path))) continue;
      auto abstract = std::make_unique<BrokenServer>(std::string(1, '\0') + path, behaviour);
      if (!abstract->Bound()) continue;
      auto named = std::make_unique<BrokenServer>(path, behaviour);
      if (!named->Bound()) continue;
      abstract_ = std::move(abstract);
      named_ = std::move(named);
      display_ = display;
      return;
    }
    ADD_FAILURE() << "no free X display number";
  }

  [[nodiscard]] const std::string& Display() const { return display_; }

 private:
  std::unique_ptr<BrokenServer> abstract_;
  std::unique_ptr<BrokenServer> named_;
  std::string display_;
};

using DisplayTest = PosixProgramTest;

// The dialog program may well be installed: it must not be left to find out
// that the server cannot serve it, nor wait for one that never answers.
TEST_F(DisplayTest, ADisplayThatCannotShowTheReportGivesItOnStandardError) {
  directory_.Write("in.txt", "1\n");
  fs::create_directory(directory_ / "out.txt");
  const fs::path waylandSocket = directory_ / "wayland-broken";
  const struct {
    const char* name;
    Server behaviour;
    bool wayland;
  } cases[] = {
      {"an X server that never answers", Server::kNeverAnswers, false},
      {"an X server that closes every connection", Server::kClosesAtOnce, false},
      {"a Wayland server that closes every connection", Server::kClosesAtOnce, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.timeout = std::chrono::seconds(30);
    std::optional<BrokenXDisplay> x;
    std::optional<BrokenServer> wayland;
    if (c.wayland) {
      wayland.emplace(waylandSocket.string(), c.behaviour);
      ASSERT_TRUE(wayland->Bound());
      options.environment = {{"WAYLAND_DISPLAY", waylandSocket.string()}};
    } else {
      x.emplace(c.behaviour);
      options.environment = {{"DISPLAY", x->Display()}};
    }
    EXPECT_TRUE(InOutErrorReport(Run(options), "File access denied."));
  }
}

}  // namespace
}  // namespace digitrun::e2e
