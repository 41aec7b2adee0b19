#include <csignal>

#include "../host.h"

namespace digitrun::host {

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace digitrun::host
