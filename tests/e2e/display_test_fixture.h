#pragma once

// The fixture of the display probe's tests: a run whose in.txt is there and
// whose out.txt is a directory, so that it fails and reports, with a
// display set up and a dialog program in place of zenity.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fake_display.h"
#include "run_checks.h"

namespace digitrun::e2e {

// Where the run is to find a display, and how its server behaves.
struct DisplayCase {
  const char* name;
  enum { kX, kWayland, kWaylandInRuntimeDirectory } kind = kX;
  std::optional<Serve> serve;  // none: never accepts
  XSockets sockets = XSockets::kBoth;
  int firstNumber = 79;
};

// A case is told by its name in a test's output.
inline void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

// Runs with a display set up and a dialog program in place of zenity, as
// the dialog program may well be installed, and tells whether the dialog
// was run: whether the display was taken for one that is there.
class DisplayTest : public PosixProgramTest {
 protected:
  void SetUp() override {
    PosixProgramTest::SetUp();
    if (IsSkipped()) return;
    directory_.Write("in.txt", "1\n");
    std::filesystem::create_directory(directory_ / "out.txt");
    ASSERT_FALSE(WriteDialogStub(directory_ / "bin", arguments_).empty());
  }

  RunOptions DialogOptions(std::vector<std::pair<std::string, std::optional<std::string>>> environment) const {
    RunOptions options;
    options.timeout = timeout_;
    options.environment = std::move(environment);
    options.environment.emplace_back("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin");
    return options;
  }

  // Sets up the case's display and runs with it, as ShownWith.
  bool Shown(const DisplayCase& c) {
    std::optional<FakeXDisplay> x;
    std::optional<FakeServer> wayland;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    if (c.kind == DisplayCase::kX) {
      x.emplace(c.serve, c.sockets, c.firstNumber);
      environment = {{"DISPLAY", x->Display()}};
    } else {
      const std::filesystem::path runtime = directory_ / "runtime";
      std::filesystem::create_directories(runtime);
      wayland.emplace((runtime / "wayland-9").string(), c.serve);
      EXPECT_TRUE(wayland->Bound());
      if (c.kind == DisplayCase::kWayland) {
        environment = {{"WAYLAND_DISPLAY", (runtime / "wayland-9").string()}};
      } else {
        environment = {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime.string()}};
      }
    }
    return ShownWith(std::move(environment));
  }

  // Runs with the environment; true when the dialog showed the report, with
  // nothing on standard error, false when the report went to standard error
  // instead. Anything else fails the test.
  bool ShownWith(std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
    std::filesystem::remove(arguments_);
    RunOptions options = DialogOptions(std::move(environment));
    options.directory = directory_.Path();
    std::vector<std::string> command = prefix_;
    for (std::string& word : DigitrunCommand()) command.push_back(std::move(word));
    const RunResult result = RunCommand(command, options);
    const std::optional<std::string> shown = directory_.Read("dialog-arguments");
    if (!shown) {
      EXPECT_TRUE(InOutErrorReport(result, "File access denied."));
      return false;
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "") << "the report went to the dialog and to standard error";
    EXPECT_NE(shown->find("--title=Application Error\n"), std::string::npos) << *shown;
    // The text is the last argument, its CR LF pairs turned into line feeds.
    const std::string text = "--text=Exception EInOutError in module " + ProgramModuleName() + " at ";
    const std::string end = ".\nFile access denied.\n\n";
    const std::size_t at = shown->find(text);
    EXPECT_TRUE(at != std::string::npos && shown->size() == at + text.size() + 8 + end.size() &&
                shown->compare(at + text.size() + 8, end.size(), end) == 0)
        << *shown;
    EXPECT_EQ(shown->find('\r'), std::string::npos) << "a CR reached the dialog";
    return true;
  }

  std::filesystem::path arguments_ = directory_ / "dialog-arguments";
  // Words before the program's command, to run it in another setting.
  std::vector<std::string> prefix_;
  // Longer than any run should take: a run that hangs fails the test.
  std::chrono::milliseconds timeout_ = std::chrono::seconds(30);
};

}  // namespace digitrun::e2e
