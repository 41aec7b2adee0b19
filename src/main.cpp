#include "host/host.h"
#include "run_report.h"

int main() {
  digitrun::host::PrepareProcess();
  return digitrun::RunProgram();
}
