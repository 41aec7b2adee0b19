#pragma once

// The addresses of an X display's host, found before a deadline by this
// thread alone: a numeric address as it stands, a name from /etc/hosts, or
// from the name servers of /etc/resolv.conf over UDP. The C library's lookup
// cannot be bounded in time without a second thread or process.

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deadline_io.h"

namespace digitrun::host {

struct HostAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  [[nodiscard]] const sockaddr* Pointer() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The host's addresses with the port set, in the order they are to be
// tried; none when the name is unknown or no server answered in time.
std::vector<HostAddress> LookUpHost(const std::string& host, std::uint16_t port, Clock::time_point deadline);

}  // namespace digitrun::host
