#pragma once

// Display servers for the tests of the display probe: listening sockets,
// local or TCP on a loopback address, that serve each connection as the
// test says, well or badly; and a dialog program in place of zenity that
// shows whether the run took the display for one that is there.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace digitrun::e2e {

// What the server does with a connection it has accepted; true keeps it
// open until the server stops, false closes it.
using Serve = std::function<bool(int connection)>;

// A listening socket whose connections are served one after another on a
// thread of its own. Without a Serve it never accepts: connections wait in
// its queue.
class FakeServer {
 public:
  // A local socket at a path, or under an abstract name (a leading NUL).
  FakeServer(const std::string& name, std::optional<Serve> serve);
  // A TCP socket on 127.0.0.1 at the port.
  FakeServer(std::uint16_t port, std::optional<Serve> serve);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  [[nodiscard]] bool Bound() const { return socket_ >= 0; }

 private:
  void Listen(int family, const sockaddr* address, socklen_t length, std::optional<Serve> serve);
  void Stop();

  std::string path_;  // unlinked at the end; empty for none
  int socket_ = -1;
  std::jthread server_;
};

// Reads exactly size bytes, waiting at most a few seconds for each part.
bool ReadExactly(int connection, char* into, std::size_t size);
// Sends all of the bytes.
void SendAll(int connection, std::string_view bytes);

// Reads an X connection setup; the MIT cookie it carries, empty for none, or
// no value when the setup does not come whole.
std::optional<std::string> ReadXSetup(int connection);
// A setup reply: the 8-byte header with the status and the length of the
// rest in 4-byte units, least significant byte first as the probe asks, and
// that many words of zeros.
std::string XReply(std::uint8_t status, std::uint16_t words);
// Reads the setup, waits, and sends the reply (or a leading part of it), then
// holds the connection open.
Serve XServing(std::string reply, std::chrono::milliseconds delay = {});
// Reads the setup and sends the pieces one by one with a pause between
// them, so that each comes in a receive of its own; then closes the
// connection when close is set, else holds it open.
Serve XServingInPieces(std::vector<std::string> pieces, std::chrono::milliseconds pause, bool close);

// A Wayland compositor's answer to wl_display.sync: the events sent before
// the callback's done, then the done, for the object the client named or
// another; cut to a leading part when cut is given.
struct WaylandAnswer {
  std::string before{};
  std::uint32_t doneFor = 0;  // 0: the callback the sync named
  std::optional<std::size_t> cut{};
  std::chrono::milliseconds delay{};
};
// A Wayland event: object, size and opcode, arguments, in this machine's
// byte order.
std::string WaylandEvent(std::uint32_t object, std::uint16_t opcode, std::initializer_list<std::uint32_t> arguments);
Serve WaylandServing(WaylandAnswer answer);
// Reads the sync and then sends events for another object, never the
// callback's done, for as long as the client keeps the connection.
Serve WaylandFlooding();

// Which sockets of a local X display are bound.
enum class XSockets { kBoth, kAbstractOnly, kPathOnly };

// A local X display on the first free display number from first on, at the
// abstract name and the path that a client tries (or one of them), each
// serving as given.
class FakeXDisplay {
 public:
  explicit FakeXDisplay(const std::optional<Serve>& serve, XSockets sockets = XSockets::kBoth, int first = 79);

  [[nodiscard]] std::string Display() const { return ":" + number_; }
  [[nodiscard]] const std::string& Number() const { return number_; }

 private:
  std::unique_ptr<FakeServer> abstract_;
  std::unique_ptr<FakeServer> named_;
  std::string number_;
};

// A dialog program named zenity in the directory, which keeps its arguments
// in the file and ends with the status of OK. Its path, or empty on failure.
std::filesystem::path WriteDialogStub(const std::filesystem::path& directory, const std::filesystem::path& arguments);

}  // namespace digitrun::e2e
