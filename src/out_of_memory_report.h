#pragma once

namespace digitrun {

// With memory so short that not even the exception object can be made, the
// C++ run time cannot raise std::bad_alloc and calls std::terminate instead.
// Installs a handler that then gives the EOutOfMemory report, its text built
// without allocating, and ends the process with status 1. A terminate with an
// exception in flight and memory to spare keeps the run time's own handling.
void InstallOutOfMemoryReport();

}  // namespace digitrun
