/*
 * Sets up the process and the out-of-memory report before the run, whose result is the exit
 * status.
 */
#include "host/host.h"
#include "out_of_memory_report.h"
#include "run_report.h"

int main(int argc, char** argv) {
  digitrun::host::PrepareProcess(argc > 0 ? argv[0] : nullptr);
  digitrun::InstallOutOfMemoryReport();
  return digitrun::RunProgram();
}
