#pragma once

#include "host/host.h"

namespace digitrun {

// The files of a run. They outlive the run, so that a file open at a failure
// stays open, with its sharing rule, while the report is shown.
struct RunFiles {
  host::File input;
  host::File output;
};

// Turns "in.txt" into "out.txt" in the current directory. A failed file
// operation raises EInOutError at once; nothing is written after it.
void RunReport(RunFiles& files);

// The whole program: the run, then the failure report if it failed. Returns
// the exit status.
int RunProgram();

}  // namespace digitrun
