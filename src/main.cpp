#include "host/host.h"
#include "out_of_memory_report.h"
#include "run_report.h"

int main() {
  digitrun::host::PrepareProcess();
  digitrun::InstallOutOfMemoryReport();
  return digitrun::RunProgram();
}
