#pragma once

// What the tests of digitrun.exe under Wine need beyond the end-to-end
// runner: the other programs they start, and a second Windows process that
// holds a file open.
//
// The runner's DIGITRUN_PROGRAM names digitrun.exe and DIGITRUN_LAUNCHER
// starts it through Wine. Besides those, the environment gives:
//   DIGITRUN_LINUX_PROGRAM           the Linux program, for comparison
//   DIGITRUN_FILE_HOLDER             file_holder.exe
//   DIGITRUN_UNPRIVILEGED_WINEPREFIX the Wine prefix of uid 65534, whose runs
//                                    see the read-only attribute (root's
//                                    rights pass over it)

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace digitrun::wine {

// A variable that must be set; fails the current test when it is not.
std::string RequiredEnvironment(const char* name);

// The launcher's words, its script copied once to where every user can
// reach it: the build may lie in a directory that only root may enter.
std::vector<std::string> LauncherForEveryone();

// Runs a program as uid 65534 through that launcher: digitrun.exe (a copy
// that every user can reach) with no arguments, or one of Wine's own.
e2e::RunResult RunAsUnprivilegedUser(const std::vector<std::string>& arguments, const std::filesystem::path& directory);
e2e::RunResult RunDigitrunAsUnprivilegedUser(const std::filesystem::path& directory);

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
