/*
 * Turns a host name into socket addresses by trying sources in turn and stopping at the first that
 * yields one: the text as a numeric address, then the hosts file, then DNS queries over UDP. In
 * the DNS step each candidate name goes to all usable servers at once, and the raw address bytes
 * they return are wrapped into socket addresses with the caller's port. One deadline covers all
 * candidates together, so a name whose servers stay silent can use up the time of those after it.
 */
#include "name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "dns_message.h"
#include "resolver_config.h"
#include "small_file.h"
#include "x_authority.h"

namespace digitrun::host {

namespace {

constexpr std::uint16_t kDnsPort = 53;

// A numeric address, IPv4 or IPv6 (a scope included), with the port set;
// no lookup of any kind.
std::optional<HostAddress> NumericAddress(const std::string& text, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  // Without a socket type, getaddrinfo lists the same address once per type. The result holds no
  // type, so it serves the UDP name servers as well.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return std::nullopt;
  HostAddress address;
  // An address that does not fit leaves the length 0, which becomes "no value" once the list is
  // freed.
  if (found->ai_addrlen <= sizeof address.storage) {
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
  }
  ::freeaddrinfo(found);
  if (address.length == 0) return std::nullopt;
  return address;
}

// Takes exactly 4 or 16 bytes: any size but 4 is read as 16. DnsReplyAddresses keeps this by
// dropping records of another length. The bytes are in network order already; only the port needs
// turning.
HostAddress FromBytes(std::string_view bytes, std::uint16_t port) {
  HostAddress address;
  if (bytes.size() == 4) {
    auto* inet = reinterpret_cast<sockaddr_in*>(&address.storage);
    inet->sin_family = AF_INET;
    inet->sin_port = htons(port);
    std::memcpy(&inet->sin_addr, bytes.data(), 4);
    address.length = sizeof *inet;
  } else {
    auto* inet6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    inet6->sin6_family = AF_INET6;
    inet6->sin6_port = htons(port);
    std::memcpy(&inet6->sin6_addr, bytes.data(), 16);
    address.length = sizeof *inet6;
  }
  return address;
}

// Far beyond any hosts or resolver file of a real system.
constexpr std::size_t kSystemFileLimit = std::size_t{1} << 20;

std::uint16_t RandomId() {
  std::uint16_t id = 0;
  // Early in boot the random source may not be ready; the call then fails instead of waiting past
  // the deadline, and the clock's low 16 bits serve.
  if (::getrandom(&id, sizeof id, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id)) {
    id = static_cast<std::uint16_t>(Clock::now().time_since_epoch().count());
  }
  return id;
}

// One name server asked for one name's A and AAAA records.
struct Exchange {
  // Owned by AskNameServers, which closes it by hand; copies of an Exchange share the descriptor.
  int socket = -1;
  std::uint16_t ids[2] = {};
  bool answered[2] = {};
};

// The position here is also the index into an Exchange's ids and answered.
constexpr std::uint16_t kTypes[2] = {kDnsTypeA, kDnsTypeAaaa};

// Asks every server at once for the name's IPv4 and IPv6 addresses and
// takes the first reply that gives any. Empty when every server has said
// that there are none, or at the deadline.
std::vector<std::string> AskNameServers(const std::string& name, const std::vector<HostAddress>& servers,
                                        Clock::time_point deadline) {
  std::vector<Exchange> exchanges;
  for (const HostAddress& server : servers) {
    Exchange exchange;
    exchange.socket = ::socket(server.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (exchange.socket < 0) continue;
    // Connected, so that only this server's datagrams come in.
    bool sent = ::connect(exchange.socket, server.Pointer(), server.length) == 0;
    for (int type = 0; type < 2 && sent; ++type) {
      exchange.ids[type] = RandomId();
      const std::string query = DnsQuery(exchange.ids[type], name, kTypes[type]);
      // A name that cannot be written as a query drops every server, so the loop below ends at
      // once with no addresses.
      sent = !query.empty() && ::send(exchange.socket, query.data(), query.size(), MSG_NOSIGNAL) ==
                                   static_cast<ssize_t>(query.size());
    }
    if (sent) {
      exchanges.push_back(exchange);
    } else {
      ::close(exchange.socket);
    }
  }
  std::vector<std::string> addresses;
  std::vector<pollfd> entries;
  for (;;) {
    entries.clear();
    for (const Exchange& exchange : exchanges) {
      if (!exchange.answered[0] || !exchange.answered[1]) entries.push_back({exchange.socket, POLLIN, 0});
    }
    // Addresses of one type are enough to stop, even with the other type's reply outstanding. An
    // empty reply only marks its own query answered.
    if (entries.empty() || !addresses.empty()) break;
    // Rounded up, so that 0.4 ms left waits 1 ms; rounded down to 0, poll would return at once and
    // the loop would spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    const int ready = ::poll(entries.data(), entries.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    // Each socket is tried, ready or not, which the non-blocking mode allows; after an interrupted
    // poll this pass does no harm. Further datagrams wait for the next round.
    for (Exchange& exchange : exchanges) {
      char reply[4096];
      const ssize_t got = ::recv(exchange.socket, reply, sizeof reply, 0);
      if (got < 0) {
        // A server that is not listening says so at once.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) exchange.answered[0] = exchange.answered[1] = true;
        continue;
      }
      // Replies may come in either order, so each is held against both queries; one that matches
      // neither changes nothing.
      for (int type = 0; type < 2; ++type) {
        const auto found = DnsReplyAddresses(std::string_view(reply, static_cast<std::size_t>(got)),
                                             exchange.ids[type], kTypes[type]);
        if (!found) continue;
        exchange.answered[type] = true;
        addresses.insert(addresses.end(), found->begin(), found->end());
      }
    }
  }
  for (const Exchange& exchange : exchanges) ::close(exchange.socket);
  return addresses;
}

}  // namespace

std::vector<HostAddress> LookUpHost(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  if (const std::optional<HostAddress> numeric = NumericAddress(host, port)) return {*numeric};
  std::vector<HostAddress> addresses;
  for (const std::string& text : HostsFileAddresses(ReadSmallFile("/etc/hosts", kSystemFileLimit), host)) {
    if (const std::optional<HostAddress> address = NumericAddress(text, port)) addresses.push_back(*address);
  }
  // A name found in the hosts file is not asked of any server.
  if (!addresses.empty()) return addresses;

  ResolverConfig config = ParseResolverConfig(ReadSmallFile("/etc/resolv.conf", kSystemFileLimit));
  // Without servers, the name server on this machine; without search
  // domains, this machine's own domain.
  if (config.servers.empty()) config.servers.emplace_back("127.0.0.1");
  if (config.search.empty()) {
    const std::string self = ThisHostName();
    // "box.lan.example" gives the search domain "lan.example"; a name without a dot adds none.
    if (const std::size_t dot = self.find('.'); dot != std::string::npos) config.search.push_back(self.substr(dot + 1));
  }
  std::vector<HostAddress> servers;
  for (const std::string& text : config.servers) {
    if (const std::optional<HostAddress> server = NumericAddress(text, kDnsPort)) servers.push_back(*server);
  }
  for (const std::string& name : CandidateNames(host, config)) {
    if (Clock::now() >= deadline) break;
    for (const std::string& bytes : AskNameServers(name, servers, deadline)) addresses.push_back(FromBytes(bytes, port));
    // Later candidates are not asked, so the addresses all belong to one name.
    if (!addresses.empty()) break;
  }
  return addresses;
}

}  // namespace digitrun::host
