#include "name_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "hosts_file.h"

namespace digitrun::host {

namespace {

// A numeric address, IPv4 or IPv6 (a scope included), with the port set;
// no lookup of any kind.
std::optional<HostAddress> NumericAddress(const std::string& text, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return std::nullopt;
  HostAddress address;
  if (found->ai_addrlen <= sizeof address.storage) {
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
  }
  ::freeaddrinfo(found);
  if (address.length == 0) return std::nullopt;
  return address;
}

bool IsLocalhost(std::string_view host) {
  constexpr std::string_view kLocalhost = "localhost";
  if (host.size() != kLocalhost.size()) return false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i] >= 'A' && host[i] <= 'Z' ? static_cast<char>(host[i] - 'A' + 'a') : host[i];
    if (c != kLocalhost[i]) return false;
  }
  return true;
}

// The addresses that /etc/hosts gives the name, read in pieces of 64 KiB
// with the deadline looked at before each: a file of blocking lists, many
// MiB long, is read to its end or given up at the deadline. Never blocks: a
// FIFO in its place cannot hold up the report.
std::vector<std::string> HostsFileAddresses(std::string_view name, Clock::time_point deadline) {
  const int file = ::open("/etc/hosts", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return {};
  HostsFileSearch search(name);
  struct stat info {};
  bool whole = false;
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string piece(std::size_t{1} << 16, '\0');
    while (Clock::now() < deadline) {
      const ssize_t got = ::read(file, piece.data(), piece.size());
      if (got <= 0) {
        whole = got == 0;
        break;
      }
      search.Take(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
  }
  ::close(file);
  if (!whole) return {};
  return search.Finish();
}

}  // namespace

std::vector<HostAddress> LookUpHost(std::string_view host, std::uint16_t port, Clock::time_point deadline) {
  if (const std::optional<HostAddress> numeric = NumericAddress(std::string(host), port)) return {*numeric};
  std::vector<std::string> texts;
  if (IsLocalhost(host)) {
    texts = {"127.0.0.1", "::1"};
  } else if (!host.empty()) {
    texts = HostsFileAddresses(host, deadline);
  }
  std::vector<HostAddress> addresses;
  for (const std::string& text : texts) {
    if (const std::optional<HostAddress> address = NumericAddress(text, port)) addresses.push_back(*address);
  }
  return addresses;
}

}  // namespace digitrun::host
