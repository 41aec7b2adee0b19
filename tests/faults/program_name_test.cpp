// The program's name in the report on a system that keeps neither /proc nor
// the path of the exec: the last part of argv[0].

#include <unistd.h>

#include <string>
#include <vector>

#include "fault_support.h"

namespace digitrun::faults {
namespace {

TEST(ProgramNameTest, WithoutProcAndTheExecPathTheReportNamesArgumentZero) {
#ifdef DIGITRUN_EMULATED_PROGRAM
  GTEST_SKIP() << "argv[0] is given to the emulator, which starts the program under its own path";
#endif
#ifdef DIGITRUN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' run-time in the program needs /proc";
#endif
  ScratchDirectory scratch;
  // /proc hidden in a mount namespace of the run's own; the shim only in the
  // program, which is started under another name.
  const std::string script =
      "mount -t tmpfs none /proc && test ! -e /proc/self && LD_PRELOAD=\"$FAULT_SHIM\" exec -a elsewhere/another-name "
      "\"$@\"";
  std::vector<std::string> command = {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "bash", "-c", script, "bash",
                                      e2e::PreloadableProgramPath().string()};
  e2e::RunOptions options;
  options.directory = scratch.Path();
  for (auto& [name, value] : ShimEnvironment({{"DIGITRUN_FAULT_HIDE_EXECFN", "1"}})) {
    options.environment.emplace_back(name == "LD_PRELOAD" ? "FAULT_SHIM" : name, value);
  }
  const e2e::RunResult result = e2e::RunCommand(command, options);
  if (result.exitStatus != 1 && result.standardError.find("Application Error") == std::string::npos) {
    GTEST_SKIP() << "no mount namespace of its own for this process: " << result.standardError;
  }
  const std::string head = "Application Error\r\nException EInOutError in module another-name at ";
  EXPECT_TRUE(StartsWith(result.standardError, head)) << Describe(result);
  EXPECT_TRUE(result.standardError.ends_with(".\r\nFile not found.\r\n")) << Describe(result);
  EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace
}  // namespace digitrun::faults
