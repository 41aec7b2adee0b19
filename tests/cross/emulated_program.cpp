// Stands in for the cross-built program where a test starts the program as a
// file of its own (the fault and soak tests): hands it to the emulator with
// the same arguments and environment. A library to preload is meant for the
// program, not for the emulator, whose loader would refuse an ARM library and
// say so: it goes to the program through the emulator's -E instead. Built
// statically for this machine, so that no loader sees it on the way either.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "emulated_program_paths.h"  // kEmulator, kProgram

int main(int argc, char** argv) {
  std::vector<std::string> words(std::begin(kEmulator), std::end(kEmulator));
  if (const char* preload = std::getenv("LD_PRELOAD")) {
    words.emplace_back("-E");
    words.push_back(std::string("LD_PRELOAD=") + preload);
    ::unsetenv("LD_PRELOAD");
  }
  words.emplace_back(kProgram);
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::vector<char*> arguments(words.size() + 1, nullptr);
  std::transform(words.begin(), words.end(), arguments.begin(), [](std::string& word) { return word.data(); });
  ::execv(arguments[0], arguments.data());
  std::perror(arguments[0]);
  return 127;
}
