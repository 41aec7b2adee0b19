#include <windows.h>

#include "../host.h"

namespace digitrun::host {

// The failure report is the only message a run may show: the system's own
// boxes for a missing disk or a failed open are turned into failed calls.
void PrepareProcess(const char* /*invokedAs*/) { ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

}  // namespace digitrun::host
