#pragma once

// Starts the program under test as a child process and waits for it, with the
// controls the fault and soak tests need: a working directory, resource
// limits, extra environment, a time limit, and an early kill.
//
// The program is named by DIGITRUN_PROGRAM; a launch that preloads a library
// starts the one named by DIGITRUN_PRELOADABLE_PROGRAM instead. DISPLAY and
// WAYLAND_DISPLAY are removed, so a failure report goes to standard error,
// which is captured.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace digitrun::faults {

struct Launch {
  using Variables = std::vector<std::pair<std::string, std::string>>;
  explicit Launch(std::filesystem::path in, Variables variables = {})
      : directory(std::move(in)), environment(std::move(variables)) {}

  std::filesystem::path directory;
  Variables environment;
  std::optional<rlim_t> addressSpaceLimit;
  std::optional<rlim_t> fileSizeLimit;
};

struct Outcome {
  int exitStatus = -1;  // -1 unless the process exited by itself
  int signal = 0;       // the signal that ended it, or 0
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
};

class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits until the process ends; past the time limit it is killed and the
  // outcome says it timed out.
  Outcome Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  void Kill() const;

 private:
  // Takes what the child has written so far, without blocking.
  void Drain();

  pid_t pid_ = -1;
  int outputPipe_ = -1;
  int errorPipe_ = -1;
  std::string output_;
  std::string error_;
  bool waited_ = false;
};

Outcome RunToEnd(const Launch& launch, std::chrono::milliseconds limit = std::chrono::seconds(60));

std::filesystem::path ProgramPath();
// The same program linked against the shared C run-time, which a preloaded
// library can stand in for; the shipped one is linked statically.
std::filesystem::path PreloadableProgramPath();

}  // namespace digitrun::faults
