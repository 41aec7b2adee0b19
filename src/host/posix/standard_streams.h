#pragma once

#include <sys/stat.h>

namespace digitrun::host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file of the run can be given one of their numbers.
void OpenClosedStandardStreams();

// Remembers a file that the run has opened, by its device and inode.
void NoteRunFile(const struct stat& info);

// Whether standard error is open and holds none of the run's files, so that
// the report written there can never end up in one of them.
bool StandardErrorTakesReport();

}  // namespace digitrun::host
