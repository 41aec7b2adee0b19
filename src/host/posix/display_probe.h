#pragma once

namespace digitrun::host {

// Whether a graphical session is named in the environment and its display
// server accepts a connection. A dialog program cannot tell "no display" from
// "closed by the user" in its exit status, so this is asked first.
bool GraphicalSessionReachable();

}  // namespace digitrun::host
