#pragma once

#include <sys/stat.h>

namespace digitrun::host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file of the run can be given one of their numbers.
void OpenClosedStandardStreams();

// Remembers a file of the run by its device and inode: one it has opened, and
// one it is about to open by that name, should the open fail.
void NoteRunFile(const struct stat& info);
void NoteRunFile(const char* name);

// Whether standard error is open and holds none of the run's files, so that
// the report written there can never end up in one of them.
bool StandardErrorTakesReport();

}  // namespace digitrun::host
