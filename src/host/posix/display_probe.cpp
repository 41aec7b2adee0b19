#include "display_probe.h"

#include <fcntl.h>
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

#include "deadline_io.h"
#include "name_lookup.h"
#include "x_authority.h"

namespace digitrun::host {

namespace {

// A display server that does not answer within this time is taken for none:
// the report then goes to standard error instead of waiting for ever.
constexpr std::chrono::milliseconds kProbeTime{3000};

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

// The connection setup, with the cookie that an X client would send (ssh's
// forwarding closes a connection without one unanswered). The reply's first
// byte is 0 for refused (a wrong cookie, for instance), 1 for accepted, 2 for
// "more authentication needed": any of them shows a live server, once the
// whole reply has come. Its header's last two bytes give the length of the
// rest in 4-byte units, in the byte order the request chose.
bool XServerAnswers(int socket, const sockaddr* address, const XClient& client, Clock::time_point deadline) {
  const XServerPlace place{address->sa_family == AF_UNIX ? nullptr : address, client.number, client.hostName};
  if (!SendBefore(socket, XSetupRequest(FindXCookie(client.authority, place)), deadline)) return false;
  unsigned char header[8];
  if (!ReceiveBefore(socket, header, sizeof header, deadline) || header[0] > 2) return false;
  const std::size_t words = std::size_t{header[6]} | std::size_t{header[7]} << 8;
  return SkipBefore(socket, words * 4, deadline);
}

// A Wayland round trip: wl_display.sync with a new callback, then every event
// up to the callback's done. Each message is a header of two 32-bit words in
// the machine's own byte order, the object and (size << 16 | opcode), then
// its arguments; events that come first, such as wl_display.delete_id, are
// skipped by their size.
bool WaylandServerAnswers(int socket, Clock::time_point deadline) {
  constexpr std::uint32_t kDisplay = 1;
  constexpr std::uint32_t kCallback = 2;
  constexpr std::uint32_t kDone = 0;  // wl_callback's event
  // wl_display's request 0, sync, naming the new callback.
  const std::uint32_t sync[3] = {kDisplay, std::uint32_t{sizeof sync} << 16, kCallback};
  if (!SendBefore(socket, std::string_view(reinterpret_cast<const char*>(sync), sizeof sync), deadline)) {
    return false;
  }
  for (;;) {
    std::uint32_t header[2];
    if (!ReceiveBefore(socket, header, sizeof header, deadline)) return false;
    const std::uint32_t size = header[1] >> 16;
    if (size < sizeof header || size % 4 != 0) return false;  // not the Wayland protocol
    if (!SkipBefore(socket, size - sizeof header, deadline)) return false;
    if (header[0] == kCallback && (header[1] & 0xFFFF) == kDone) return true;
  }
}

// Connects, and goes through an X server's setup when client is given, else
// through a Wayland round trip.
bool Reachable(int family, const sockaddr* address, socklen_t length, const XClient* client,
               Clock::time_point deadline) {
  const int socket = ConnectBefore(family, address, length, deadline);
  if (socket < 0) return false;
  const bool reachable = client != nullptr ? XServerAnswers(socket, address, *client, deadline)
                                           : WaylandServerAnswers(socket, deadline);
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

// Over TCP, at port 6000 plus the display number, with the host's name looked
// up within the same deadline.
bool TcpReachable(std::string_view host, long number, const XClient& client, Clock::time_point deadline) {
  constexpr long kFirstPort = 6000;
  constexpr long kLastPort = 65535;
  if (number > kLastPort - kFirstPort) return false;
  for (const HostAddress& address : LookUpHost(host, static_cast<std::uint16_t>(kFirstPort + number), deadline)) {
    if (Reachable(address.storage.ss_family, address.Pointer(), address.length, &client, deadline)) return true;
  }
  return false;
}

// DISPLAY is [tcp/][host]:number[.screen]. An empty host or "unix" is this
// machine's local socket, a host that begins with "/" a socket's path; a host
// after "tcp/", as any other host, is reached over TCP.
bool X11Reachable(const std::string& display, Clock::time_point deadline) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string_view host = std::string_view(display).substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  // Display numbers are small; a longer one names no display and would overflow.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::string authority = ReadXAuthority();
  const std::string hostName = ThisHostName();
  const XClient client{authority, number, hostName};
  const long port = std::strtol(number.c_str(), nullptr, 10);
  constexpr std::string_view kTcp = "tcp/";
  if (host.starts_with(kTcp)) return TcpReachable(host.substr(kTcp.size()), port, client, deadline);
  if (!host.empty() && host[0] == '/') return LocalReachable(std::string(host), &client, deadline);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return LocalReachable(std::string(1, '\0') + path, &client, deadline) ||
           LocalReachable(path, &client, deadline);
  }
  return TcpReachable(host, port, client, deadline);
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
