#pragma once

// The addresses of an X display's host, found before a deadline by this
// thread alone: a numeric address as it stands, localhost, or a name of
// /etc/hosts. Any other name is no display: no name server is asked, as the
// C library's lookup cannot be bounded in time without a second thread or
// process, and the dialog program would look the name up again unbounded.

#include <sys/socket.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "deadline_io.h"

namespace digitrun::host {

struct HostAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  [[nodiscard]] const sockaddr* Pointer() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The host's addresses with the port set, in the order they are to be
// tried; none when the name is not one of those above, or /etc/hosts could
// not be read to its end before the deadline.
std::vector<HostAddress> LookUpHost(std::string_view host, std::uint16_t port, Clock::time_point deadline);

}  // namespace digitrun::host
