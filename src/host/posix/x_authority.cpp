#include "x_authority.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "big_endian_reader.h"

namespace digitrun::host {

namespace {

// The families of the authority file's records.
constexpr std::uint16_t kFamilyInternet = 0;
constexpr std::uint16_t kFamilyInternet6 = 6;
constexpr std::uint16_t kFamilyLocal = 256;
constexpr std::uint16_t kFamilyWild = 65535;

constexpr std::string_view kMitCookie = "MIT-MAGIC-COOKIE-1";

std::string_view Bytes(const void* data, std::size_t size) {
  return {static_cast<const char*>(data), size};
}

bool IsLoopback(const sockaddr* peer) {
  if (peer->sa_family == AF_INET) {
    const auto* inet = reinterpret_cast<const sockaddr_in*>(peer);
    return (ntohl(inet->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer->sa_family == AF_INET6) {
    const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(peer);
    // Besides ::1 this takes ::ffff:127.x.x.x, whose byte 12 is the first octet of the IPv4
    // address.
    return IN6_IS_ADDR_LOOPBACK(&inet6->sin6_addr) != 0 ||
           (IN6_IS_ADDR_V4MAPPED(&inet6->sin6_addr) != 0 && inet6->sin6_addr.s6_addr[12] == 127);
  }
  return false;
}

bool FamilyFits(std::uint16_t family, std::string_view address, const XServerPlace& place) {
  if (family == kFamilyWild) return true;
  // A local socket, and a forwarded display on a loopback port (ssh's xauth
  // entry is "host/unix:10"), go by this machine's name.
  if (family == kFamilyLocal) {
    // An empty host name, as a failed gethostname leaves, must not match a record whose address is
    // empty too.
    return !place.hostName.empty() && address == place.hostName && (place.peer == nullptr || IsLoopback(place.peer));
  }
  if (place.peer == nullptr) return false;
  if (place.peer->sa_family == AF_INET) {
    const auto* inet = reinterpret_cast<const sockaddr_in*>(place.peer);
    // Both sides are raw bytes in network order, so no conversion is needed; an address of another
    // length does not match.
    return family == kFamilyInternet && address == Bytes(&inet->sin_addr, 4);
  }
  if (place.peer->sa_family == AF_INET6) {
    const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(place.peer);
    // An IPv4 address reached through IPv6 is written as the IPv4 one.
    if (IN6_IS_ADDR_V4MAPPED(&inet6->sin6_addr) != 0) {
      return family == kFamilyInternet && address == Bytes(&inet6->sin6_addr.s6_addr[12], 4);
    }
    return family == kFamilyInternet6 && address == Bytes(&inet6->sin6_addr, 16);
  }
  return false;
}

void AppendLittleEndian16(std::string& into, std::size_t value) {
  into += static_cast<char>(value & 0xFF);
  into += static_cast<char>((value >> 8) & 0xFF);
}

void AppendPadded(std::string& into, std::string_view field) {
  into += field;
  // The outer modulo keeps a field that already fits from gaining four bytes: 18 bytes gain 2, 16
  // gain none.
  into.append((4 - field.size() % 4) % 4, '\0');
}

// The bytes of a regular file of at most limit bytes; empty when there is
// none, it is no regular file, it cannot be read, or it is larger. Never
// blocks: a FIFO in its place cannot hold up the report.
std::string ReadSmallFile(const char* path, std::size_t limit) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return {};
  std::string bytes;
  struct stat status {};
  if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<std::size_t>(status.st_size) <= limit) {
    // One byte more than the size shows a file that has grown since.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t part = ::read(file, bytes.data() + got, bytes.size() - got);
      if (part <= 0) {
        bytes.resize(part == 0 ? got : 0);
        break;
      }
      got += static_cast<std::size_t>(part);
      if (got > limit) {
        bytes.clear();
        break;
      }
      if (got == bytes.size()) bytes.resize(limit + 1);
    }
  }
  ::close(file);
  return bytes;
}

}  // namespace

std::string ReadXAuthorityFile(const char* path) { return ReadSmallFile(path, kXAuthorityLimit); }

std::string ReadXAuthority() {
  // As X clients do: XAUTHORITY when it is set, even to nothing.
  if (const char* named = std::getenv("XAUTHORITY"); named != nullptr) return ReadXAuthorityFile(named);
  const char* home = std::getenv("HOME");
  // Without this check an empty HOME would lead to "/.Xauthority" in the root directory.
  if (home == nullptr || *home == '\0') return {};
  return ReadXAuthorityFile((std::string(home) + "/.Xauthority").c_str());
}

std::optional<XCookie> FindXCookie(std::string_view file, const XServerPlace& place) {
  if (file.size() > kXAuthorityLimit) return std::nullopt;
  BigEndianReader reader(file);
  while (!reader.AtEnd()) {
    std::uint16_t family = 0;
    std::string_view address;
    std::string_view number;
    XCookie cookie;
    // The calls follow the order of the fields in a record. Once one fails, the start of the next
    // record is unknown, so the search ends.
    if (!reader.Number(family) || !reader.Field(address) || !reader.Field(number) || !reader.Field(cookie.name) ||
        !reader.Field(cookie.data)) {
      return std::nullopt;
    }
    if (cookie.name == kMitCookie && (number.empty() || number == place.number) &&
        FamilyFits(family, address, place)) {
      return cookie;
    }
  }
  return std::nullopt;
}

std::string XSetupRequest(const std::optional<XCookie>& cookie) {
  const std::string_view name = cookie ? cookie->name : std::string_view();
  const std::string_view data = cookie ? cookie->data : std::string_view();
  // 'l' announces least significant byte first, then come an unused byte, version 11 and revision
  // 0. The list of characters keeps the zero bytes, at which a plain C string would end. With an
  // 18-byte name and 16 bytes of data the request takes 12 + 20 + 16 = 48 bytes.
  std::string request = {'l', '\0', '\x0B', '\0', '\0', '\0'};
  AppendLittleEndian16(request, name.size());
  AppendLittleEndian16(request, data.size());
  request.append(2, '\0');
  AppendPadded(request, name);
  AppendPadded(request, data);
  return request;
}

std::string ThisHostName() {
  char name[256] = {};
  // The last byte stays zero, so even a name cut short is terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace digitrun::host
