#pragma once

namespace digitrun::host {

// Whether a graphical session is named in the environment and its display
// server is alive: within a few seconds in all, a host name's lookup in
// /etc/hosts included, a Wayland server answers a round trip, or an X server
// sends the whole reply to the setup of a connection. Asked before any dialog program
// is started, so that a server that never answers cannot hold up the run.
bool GraphicalSessionReachable();

}  // namespace digitrun::host
