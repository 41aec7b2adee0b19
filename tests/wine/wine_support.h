#pragma once

// What the tests of digitrun.exe under Wine need beyond the end-to-end
// runner: the other programs they start, and a second Windows process that
// holds a file open.
//
// The runner's DIGITRUN_PROGRAM names digitrun.exe and DIGITRUN_LAUNCHER
// starts it through Wine. Besides those, the environment gives:
//   DIGITRUN_LINUX_PROGRAM           the Linux program, for comparison
//   DIGITRUN_FILE_HOLDER             file_holder.exe
//   DIGITRUN_UNPRIVILEGED_WINEPREFIX the Wine prefix of uid 65534

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "program_runner.h"

namespace digitrun::wine {

// A variable that must be set; fails the current test when it is not.
std::string RequiredEnvironment(const char* name);

// Options for a run as uid 65534 in its own Wine prefix: root's rights pass
// over the read-only attribute, an unprivileged user's do not.
e2e::RunOptions UnprivilegedOptions(const std::filesystem::path& directory);

// Runs a program of Wine's own (attrib, cmd) through the launcher.
e2e::RunResult RunWindowsTool(const std::vector<std::string>& arguments, const e2e::RunOptions& options);

// Another Windows process holding one file of a directory open, from
// construction until destruction. access and share are sets of the letters
// r and w, "-" for none. The file is opened as it is, or created empty.
class FileHolder {
 public:
  FileHolder(const std::filesystem::path& directory, const std::string& file, const std::string& access,
             const std::string& share);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Whether the holder has the file open (the test fails when it has not).
  [[nodiscard]] bool Holding() const { return holding_; }

 private:
  std::filesystem::path readyFlag_;
  std::filesystem::path releaseFlag_;
  pid_t process_ = -1;
  bool holding_ = false;
};

}  // namespace digitrun::wine
