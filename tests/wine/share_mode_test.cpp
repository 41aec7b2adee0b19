// Share modes as Windows has them: while another process may write a file,
// the run neither reads nor replaces it; readers are welcome.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_checks.h"
#include "wine_support.h"

namespace digitrun::wine {
namespace {

namespace fs = std::filesystem;

constexpr char kOldOutput[] = "results of an earlier run: 31415";
constexpr char kInput[] = "1\n22\n";

using ShareModeTest = e2e::ProgramTest;

TEST_F(ShareModeTest, OutputOpenForWritingElsewhereKeepsItsContent) {
  directory_.Write("in.txt", kInput);
  directory_.Write("out.txt", kOldOutput);
  {
    // The holder lets everyone in: only the run's own share mode refuses.
    const FileHolder writer(directory_.Path(), "out.txt", "w", "rw");
    ASSERT_TRUE(writer.Holding());
    ASSERT_TRUE(e2e::InOutErrorReport(Run(), "I/O error 32."));
    EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
  }
  ASSERT_TRUE(e2e::CompleteRun(Run())) << "the file stayed shut after its holder let go";
  EXPECT_EQ(directory_.Read("out.txt"), "12");
}

TEST_F(ShareModeTest, InputOpenForWritingElsewhereLeavesOutputUntouched) {
  directory_.Write("in.txt", kInput);
  const FileHolder writer(directory_.Path(), "in.txt", "w", "rw");
  ASSERT_TRUE(writer.Holding());
  ASSERT_TRUE(e2e::InOutErrorReport(Run(), "I/O error 32."));
  EXPECT_FALSE(directory_.Has("out.txt")) << "out.txt was created";

  directory_.Write("out.txt", kOldOutput);
  ASSERT_TRUE(e2e::InOutErrorReport(Run(), "I/O error 32."));
  EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);
}

TEST_F(ShareModeTest, ReadersOfBothFilesDoNotStopTheRun) {
  directory_.Write("in.txt", kInput);
  directory_.Write("out.txt", kOldOutput);
  // A reader of in.txt that allows reading only; a reader of out.txt that
  // allows the run's writing.
  const FileHolder inputReader(directory_.Path(), "in.txt", "r", "r");
  const FileHolder outputReader(directory_.Path(), "out.txt", "r", "rw");
  ASSERT_TRUE(inputReader.Holding());
  ASSERT_TRUE(outputReader.Holding());
  ASSERT_TRUE(e2e::CompleteRun(Run()));
  EXPECT_EQ(directory_.Read("out.txt"), "12");
}

// Wine shows a file that its user may not write as read-only, and sets the
// attribute by taking the write permission away.
TEST_F(ShareModeTest, ReadOnlyOutputIsDeniedAndKeepsItsContent) {
  const struct {
    const char* name;
    void (*makeReadOnly)(const fs::path& directory);
  } ways[] = {
      {"attrib +r", [](const fs::path& d) {
         const e2e::RunResult attrib = RunAsUnprivilegedUser({"attrib", "+r", "out.txt"}, d);
         EXPECT_EQ(attrib.exitStatus, 0) << attrib.standardError;
       }},
      {"write permission removed", [](const fs::path& d) {
         fs::permissions(d / "out.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
  };
  directory_.Write("in.txt", kInput);
  fs::permissions(directory_ / "in.txt", fs::perms::others_read, fs::perm_options::add);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    directory_.Write("out.txt", kOldOutput);
    ASSERT_EQ(::chown((directory_ / "out.txt").c_str(), 65534, 65534), 0);
    fs::permissions(directory_ / "out.txt", fs::perms::owner_write, fs::perm_options::add);
    way.makeReadOnly(directory_.Path());
    ASSERT_TRUE(e2e::InOutErrorReport(RunDigitrunAsUnprivilegedUser(directory_.Path()), "File access denied."));
    EXPECT_EQ(directory_.Read("out.txt"), kOldOutput);

    // Without the attribute the same user replaces the file.
    const e2e::RunResult attrib = RunAsUnprivilegedUser({"attrib", "-r", "out.txt"}, directory_.Path());
    EXPECT_EQ(attrib.exitStatus, 0) << attrib.standardError;
    ASSERT_TRUE(e2e::CompleteRun(RunDigitrunAsUnprivilegedUser(directory_.Path())));
    EXPECT_EQ(directory_.Read("out.txt"), "12");
  }
}

}  // namespace
}  // namespace digitrun::wine
