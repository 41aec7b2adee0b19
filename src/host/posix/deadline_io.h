#pragma once

// Waits, sends and receives that give up at a deadline, for the parts of the
// failure report (the display probes, a full standard error) that must not
// hold it up.

#include <chrono>
#include <cstddef>
#include <string_view>

namespace digitrun::host {

using Clock = std::chrono::steady_clock;

// Waits for the events on the descriptor until the deadline; false on
// timeout or error. An error or hang-up counts as an event: the call that
// follows finds it.
bool WaitFor(int descriptor, short events, Clock::time_point deadline);

// Sends all of the bytes on a non-blocking socket before the deadline,
// looked at before every send.
bool SendBefore(int socket, std::string_view bytes, Clock::time_point deadline);

// Receives exactly size bytes on a non-blocking socket before the deadline,
// looked at before every receive; false when the peer closes first.
bool ReceiveBefore(int socket, void* into, std::size_t size, Clock::time_point deadline);

// Receives and drops size bytes, as ReceiveBefore.
bool SkipBefore(int socket, std::size_t size, Clock::time_point deadline);

}  // namespace digitrun::host
