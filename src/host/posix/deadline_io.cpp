#include "deadline_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>

namespace digitrun::host {

bool WaitFor(int descriptor, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that the wait does not end just short of the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // With 0.4 ms left the rounding gives 1, so only a deadline already reached ends here.
    if (left.count() <= 0) return false;
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    // A timeout or an interrupted poll loops back, and the time left is worked out afresh.
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Each call waits first: the deadline is looked at before every send and
// every receive, so that a peer that keeps sending, however fast, cannot
// hold the run past it.
bool SendBefore(int socket, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!WaitFor(socket, POLLOUT, deadline)) return false;
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return false;
    }
  }
  return true;
}

bool ReceiveBefore(int socket, void* into, std::size_t size, Clock::time_point deadline) {
  auto* next = static_cast<char*>(into);
  while (size > 0) {
    if (!WaitFor(socket, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(socket, next, size, 0);
    if (got > 0) {
      next += got;
      size -= static_cast<std::size_t>(got);
    } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return false;
    }
  }
  return true;
}

bool SkipBefore(int socket, std::size_t size, Clock::time_point deadline) {
  char part[4096];
  while (size > 0) {
    // Drops the bytes in pieces: 10000 go as 4096, 4096 and 1808.
    const std::size_t length = std::min(size, sizeof part);
    if (!ReceiveBefore(socket, part, length, deadline)) return false;
    size -= length;
  }
  return true;
}

}  // namespace digitrun::host
