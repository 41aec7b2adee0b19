#pragma once

namespace digitrun::host {

// Keeps argv[0], the name the program was started under: the last resort of
// the report for the program's name.
void NoteInvocationName(const char* argument0);

}  // namespace digitrun::host
