// A failure report where a graphical session is named but cannot show it:
// the report must reach standard error, and the run must end by itself. And
// an X server that lets in only a client with the user's cookie, as ssh's
// forwarding does: the run must send it and show the report in the dialog.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/x_authority_records.h"
#include "run_checks.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::AuthorityRecord;
using testing_support::kFamilyLocal;
using testing_support::kFamilyWild;
using testing_support::ThisHostName;

enum class Server {
  kNeverAnswers,  // takes connections into its queue and never looks at them
  kClosesAtOnce,  // accepts each connection and closes it unanswered
  kWantsCookie,   // answers a setup that carries its cookie, closes any other unanswered
};

constexpr std::string_view kCookieName = "MIT-MAGIC-COOKIE-1";

// Reads exactly size bytes, waiting at most a few seconds for each part.
bool ReadExactly(int connection, char* into, std::size_t size) {
  while (size > 0) {
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) return false;
    const ssize_t got = ::recv(connection, into, size, 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::size_t Padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// Whether the connection's setup request carries the MIT cookie given.
bool SetupCarries(int connection, std::string_view cookie) {
  char header[12];
  if (!ReadExactly(connection, header, sizeof header)) return false;
  const bool little = header[0] == 'l';
  const auto length = [&header, little](std::size_t at) {
    const auto first = static_cast<unsigned char>(header[at]);
    const auto second = static_cast<unsigned char>(header[at + 1]);
    return little ? std::size_t{first} | std::size_t{second} << 8 : std::size_t{first} << 8 | std::size_t{second};
  };
  const std::size_t nameLength = length(6);
  const std::size_t dataLength = length(8);
  std::string rest(Padded(nameLength) + Padded(dataLength), '\0');
  if (!ReadExactly(connection, rest.data(), rest.size())) return false;
  return rest.substr(0, nameLength) == kCookieName && rest.substr(Padded(nameLength), dataLength) == cookie;
}

// A listening local socket, at a path or under an abstract name (a leading
// NUL), that behaves as a display server gone wrong, or as one that lets in
// only the holder of its cookie.
class FakeServer {
 public:
  FakeServer(const std::string& name, Server behaviour, std::string cookie = {})
      : name_(name), cookie_(std::move(cookie)) {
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
    if (behaviour == Server::kNeverAnswers) return;
    server_ = std::jthread([this, behaviour](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        if (behaviour == Server::kWantsCookie && SetupCarries(connection, cookie_)) {
          // The start of an accepted setup's reply: success, protocol 11.0.
          constexpr char kAccepted[8] = {1, 0, 11, 0, 0, 0, 0, 0};
          ::send(connection, kAccepted, sizeof kAccepted, MSG_NOSIGNAL);
        }
        ::close(connection);
      }
    });
  }
  ~FakeServer() { Stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  [[nodiscard]] bool Bound() const { return bound_; }

 private:
  void Stop() {
    if (server_.joinable()) {
      server_.request_stop();
      server_.join();
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (bound_ && name_[0] != '\0') ::unlink(name_.c_str());
    bound_ = false;
  }

  std::string name_;
  std::string cookie_;
  int socket_ = -1;
  bool bound_ = false;
  std::jthread server_;
};

// A local X display, under both the abstract name and the path that a
// client tries, on the first display number from 79 on that is free.
class FakeXDisplay {
 public:
  explicit FakeXDisplay(Server behaviour, const std::string& cookie = {}) {
    const fs::path directory = "/tmp/.X11-unix";
    if (!fs::exists(directory)) {
      fs::create_directory(directory);
      fs::permissions(directory, fs::perms::all | fs::perms::sticky_bit);
    }
    for (int number = 79; number < 200; ++number) {
      const std::string digits = std::to_string(number);
      const std::string path = directory.string() + "/X" + digits;
      if (fs::exists(fs::symlink_status(path))) continue;
      auto abstract = std::make_unique<FakeServer>(std::string(1, '\0') + path, behaviour, cookie);
      if (!abstract->Bound()) continue;
      auto named = std::make_unique<FakeServer>(path, behaviour, cookie);
      if (!named->Bound()) continue;
      abstract_ = std::move(abstract);
      named_ = std::move(named);
      number_ = digits;
      return;
    }
    ADD_FAILURE() << "no free X display number";
  }

  [[nodiscard]] std::string Display() const { return ":" + number_; }
  [[nodiscard]] const std::string& Number() const { return number_; }

 private:
  std::unique_ptr<FakeServer> abstract_;
  std::unique_ptr<FakeServer> named_;
  std::string number_;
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
    std::optional<FakeXDisplay> x;
    std::optional<FakeServer> wayland;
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

// A dialog program in place of zenity that keeps its arguments in a file and
// ends with the status of OK.
fs::path WriteDialogStub(const fs::path& directory, const fs::path& arguments) {
  fs::create_directory(directory);
  const fs::path stub = directory / "zenity";
  std::FILE* file = std::fopen(stub.c_str(), "w");
  if (file == nullptr) return {};
  std::fprintf(file, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", arguments.c_str());
  std::fclose(file);
  fs::permissions(stub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return stub;
}

// ssh's X forwarding closes, unanswered, every connection whose setup lacks
// the user's cookie. The run must send the cookie of the authority file for
// that display, and show the report; without it, no display is there.
TEST_F(DisplayTest, AnXServerThatWantsTheUsersCookieLetsTheDialogShowTheReport) {
  directory_.Write("in.txt", "1\n");
  fs::create_directory(directory_ / "out.txt");
  const fs::path arguments = directory_ / "dialog-arguments";
  const fs::path stubs = directory_ / "bin";
  ASSERT_FALSE(WriteDialogStub(stubs, arguments).empty());
  // A NUL among the bytes, as random cookies have them.
  const std::string cookie("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x00\x11\x22\x33\x44\x55\x66\x77", 16);
  const std::string otherCookie(16, 'x');
  const std::string host = ThisHostName();
  ASSERT_FALSE(host.empty());
  FakeXDisplay x(Server::kWantsCookie, cookie);
  const std::string& number = x.Number();
  const std::string otherNumber = number + "0";

  enum class Where { kXAuthority, kHome, kNowhere };
  const struct {
    const char* name;
    std::string file;
    Where where;
    bool shown;
  } cases[] = {
      {"the cookie for this host and display, named by XAUTHORITY",
       AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie), Where::kXAuthority, true},
      {"the cookie for this host and display in $HOME/.Xauthority",
       AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie), Where::kHome, true},
      {"the cookie after records of other displays, hosts and kinds",
       AuthorityRecord(kFamilyLocal, host, otherNumber, kCookieName, otherCookie) +
           AuthorityRecord(kFamilyLocal, host + "x", number, kCookieName, otherCookie) +
           AuthorityRecord(kFamilyLocal, host, number, "XDM-AUTHORIZATION-1", otherCookie) +
           AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie),
       Where::kXAuthority, true},
      {"the cookie for any host and any display", AuthorityRecord(kFamilyWild, "", "", kCookieName, cookie),
       Where::kXAuthority, true},
      {"no authority file", "", Where::kNowhere, false},
      {"another cookie", AuthorityRecord(kFamilyLocal, host, number, kCookieName, otherCookie),
       Where::kXAuthority, false},
      {"the cookie for another display only",
       AuthorityRecord(kFamilyLocal, host, otherNumber, kCookieName, cookie), Where::kXAuthority, false},
  };
  const fs::path authority = directory_ / "authority";
  const fs::path home = directory_ / "home";
  fs::create_directory(home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(arguments);
    fs::remove(authority);
    fs::remove(home / ".Xauthority");
    if (c.where == Where::kXAuthority) directory_.Write("authority", c.file);
    if (c.where == Where::kHome) directory_.Write("home/.Xauthority", c.file);
    RunOptions options;
    options.timeout = std::chrono::seconds(30);
    options.environment = {{"DISPLAY", x.Display()},
                           {"HOME", home.string()},
                           {"PATH", stubs.string() + ":/usr/bin:/bin"}};
    if (c.where == Where::kHome) {
      options.environment.emplace_back("XAUTHORITY", std::nullopt);
    } else {
      options.environment.emplace_back("XAUTHORITY", authority.string());
    }
    const RunResult result = Run(options);
    if (c.shown) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.standardError, "");
      const std::optional<std::string> shown = directory_.Read("dialog-arguments");
      if (!shown) {
        ADD_FAILURE() << "the dialog program was not run";
        continue;
      }
      EXPECT_NE(shown->find("--title=Application Error\n"), std::string::npos) << *shown;
      EXPECT_NE(shown->find("File access denied."), std::string::npos) << *shown;
    } else {
      EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
      EXPECT_FALSE(directory_.Has("dialog-arguments")) << "the dialog program was run";
    }
  }
}

}  // namespace
}  // namespace digitrun::e2e
