#include "display_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace digitrun::host {

namespace {

// Connects to a local socket; abstract names begin with a NUL byte.
bool ConnectLocal(const std::string& name) {
  sockaddr_un address{};
  if (name.empty() || name.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(socket);
  return connected;
}

bool ConnectTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (const addrinfo* entry = found; entry != nullptr && !connected; entry = entry->ai_next) {
    const int socket = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (socket < 0) continue;
    connected = ::connect(socket, entry->ai_addr, entry->ai_addrlen) == 0;
    ::close(socket);
  }
  ::freeaddrinfo(found);
  return connected;
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is this machine.
bool X11Reachable(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  // Display numbers are small; a longer one names no display and would overflow.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  if (!host.empty() && host[0] == '/') return ConnectLocal(display.substr(0, colon));
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return ConnectLocal(std::string(1, '\0') + path) || ConnectLocal(path);
  }
  return ConnectTcp(host, 6000 + static_cast<int>(std::strtol(number.c_str(), nullptr, 10)));
}

bool WaylandReachable(const std::string& display) {
  if (!display.empty() && display[0] == '/') return ConnectLocal(display);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  return ConnectLocal(std::string(runtime) + "/" + display);
}

}  // namespace

bool GraphicalSessionReachable() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0' && WaylandReachable(wayland)) return true;
  const char* x11 = std::getenv("DISPLAY");
  return x11 != nullptr && *x11 != '\0' && X11Reachable(x11);
}

}  // namespace digitrun::host
