#pragma once

namespace digitrun::host {

// Whether a graphical session is named in the environment and its display
// server is alive: a Wayland server accepts a connection, an X server answers
// the setup of one within a few seconds. Asked before any dialog program is
// started, so that a server that never answers cannot hold up the run.
bool GraphicalSessionReachable();

}  // namespace digitrun::host
