#include "name_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "hosts_file.h"

namespace digitrun::host {

namespace {

// A numeric address, IPv4 or IPv6 (a scope included, by name or number),
// with the port set. Nothing of the C library's name services is used: the
// program is linked statically and could not load them.
std::optional<HostAddress> NumericAddress(const std::string& text, std::uint16_t port) {
  HostAddress address;
  sockaddr_in v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    std::memcpy(&address.storage, &v4, sizeof v4);
    address.length = sizeof v4;
    return address;
  }
  const std::size_t percent = text.find('%');
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET6, text.substr(0, percent).c_str(), &v6.sin6_addr) != 1) return std::nullopt;
  if (percent != std::string::npos) {
    const std::string scope = text.substr(percent + 1);
    // An interface's name, else its number.
    unsigned index = scope.empty() ? 0 : ::if_nametoindex(scope.c_str());
    if (index == 0) {
      if (scope.empty() || scope.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      const unsigned long number = std::strtoul(scope.c_str(), nullptr, 10);
      if (number == 0 || number > 0xFFFFFFFFUL) return std::nullopt;
      index = static_cast<unsigned>(number);
    }
    v6.sin6_scope_id = index;
  }
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  std::memcpy(&address.storage, &v6, sizeof v6);
  address.length = sizeof v6;
  return address;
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
  if (SameHostName(host, "localhost")) {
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
