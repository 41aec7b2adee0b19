#include "display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "x_authority.h"

namespace digitrun::host {

namespace {

using Clock = std::chrono::steady_clock;

// A display server that does not answer within this time is taken for none:
// the report then goes to standard error instead of waiting for ever.
constexpr std::chrono::milliseconds kProbeTime{3000};

// Waits for the events on the socket until the deadline; false on timeout.
bool WaitFor(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Connects without blocking past the deadline; a server whose queue of
// connections is full counts as not reachable. Returns the socket, or -1.
int ConnectBefore(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return -1;
  if (::connect(socket, address, length) == 0) return socket;
  if (errno == EINPROGRESS && WaitFor(socket, POLLOUT, deadline)) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return socket;
  }
  ::close(socket);
  return -1;
}

// What an X connection's setup is made of: the user's authority file, read
// once for every address tried, and the display it is for.
struct XClient {
  std::string_view authority;
  std::string_view number;
  std::string_view hostName;
};

// Sends all of it before the deadline.
bool SendBefore(int socket, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
               !WaitFor(socket, POLLOUT, deadline)) {
      return false;
    }
  }
  return true;
}

// The connection setup, with the cookie that an X client would send (ssh's
// forwarding closes a connection without one unanswered). The answer begins
// with one byte: 0 for refused (a wrong cookie, for instance), 1 for
// accepted, 2 for "more authentication needed". Any of them shows a live
// server.
bool XServerAnswers(int socket, const sockaddr* address, const XClient& client, Clock::time_point deadline) {
  const XServerPlace place{address->sa_family == AF_UNIX ? nullptr : address, client.number, client.hostName};
  if (!SendBefore(socket, XSetupRequest(FindXCookie(client.authority, place)), deadline)) return false;
  if (!WaitFor(socket, POLLIN, deadline)) return false;
  std::uint8_t status = 0xFF;
  ssize_t got = 0;
  do {
    got = ::recv(socket, &status, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1 && status <= 2;
}

// Connects, and for an X server (when client is given) goes through the setup.
bool Reachable(int family, const sockaddr* address, socklen_t length, const XClient* client,
               Clock::time_point deadline) {
  const int socket = ConnectBefore(family, address, length, deadline);
  if (socket < 0) return false;
  const bool reachable = client == nullptr || XServerAnswers(socket, address, *client, deadline);
  ::close(socket);
  return reachable;
}

// A local socket; abstract names begin with a NUL byte.
bool LocalReachable(const std::string& name, const XClient* client, Clock::time_point deadline) {
  sockaddr_un address{};
  if (name.empty() || name.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  return Reachable(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, client, deadline);
}

bool TcpReachable(const std::string& host, int port, const XClient& client, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool reachable = false;
  for (const addrinfo* entry = found; entry != nullptr && !reachable; entry = entry->ai_next) {
    reachable = Reachable(entry->ai_family, entry->ai_addr, entry->ai_addrlen, &client, deadline);
  }
  ::freeaddrinfo(found);
  return reachable;
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is this machine.
bool X11Reachable(const std::string& display, Clock::time_point deadline) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  // Display numbers are small; a longer one names no display and would overflow.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::string authority = ReadXAuthority();
  const std::string hostName = ThisHostName();
  const XClient client{authority, number, hostName};
  if (!host.empty() && host[0] == '/') return LocalReachable(host, &client, deadline);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return LocalReachable(std::string(1, '\0') + path, &client, deadline) ||
           LocalReachable(path, &client, deadline);
  }
  return TcpReachable(host, 6000 + static_cast<int>(std::strtol(number.c_str(), nullptr, 10)), client, deadline);
}

bool WaylandReachable(const std::string& display, Clock::time_point deadline) {
  if (!display.empty() && display[0] == '/') return LocalReachable(display, nullptr, deadline);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  return LocalReachable(std::string(runtime) + "/" + display, nullptr, deadline);
}

}  // namespace

bool GraphicalSessionReachable() {
  const Clock::time_point deadline = Clock::now() + kProbeTime;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && WaylandReachable(wayland, deadline)) return true;
  const char* x11 = std::getenv("DISPLAY");
  return x11 != nullptr && *x11 != '\0' && X11Reachable(x11, deadline);
}

}  // namespace digitrun::host
