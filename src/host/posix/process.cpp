#include <csignal>

#include "../host.h"

namespace digitrun::host {

// A closed pipe or a file-size limit must fail the write, which the run then
// reports, rather than kill the process silently.
void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace digitrun::host
