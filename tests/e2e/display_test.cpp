// A failure report where a graphical session is named: the report must
// reach the dialog when the display's server answers in full within the
// probe's time, and standard error otherwise, the run ending by itself. And
// an X server that lets in only a client with the user's cookie, as ssh's
// forwarding does: the run must send it and show the report in the dialog.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display_test_fixture.h"
#include "fake_display.h"
#include "host/x_authority_records.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::AuthorityRecord;
using testing_support::kFamilyLocal;
using testing_support::kFamilyWild;
using testing_support::ThisHostName;

constexpr std::string_view kCookieName = "MIT-MAGIC-COOKIE-1";

// A server that closes every connection unanswered.
const Serve kCloses = [](int /*connection*/) { return false; };
// A server that accepts every connection and never says a word.
const Serve kSilent = [](int /*connection*/) { return true; };

// A display that cannot show the report: the report must reach standard
// error, and the run must end by itself, the dialog program never started.
TEST_F(DisplayTest, AServerThatDoesNotAnswerInFullIsNoDisplay) {
  const DisplayCase cases[] = {
      {"an X server that never accepts", DisplayCase::kX, std::nullopt},
      {"an X server that closes every connection", DisplayCase::kX, kCloses},
      {"an X server that accepts and never answers", DisplayCase::kX, kSilent},
      {"an X server that sends the first byte of its reply and stalls", DisplayCase::kX,
       XServing(XReply(1, 2).substr(0, 1))},
      {"an X server that sends all of its reply's header but not the rest", DisplayCase::kX,
       XServing(XReply(1, 2).substr(0, 12))},
      {"a reply whose status is none of the setup's", DisplayCase::kX, XServing(XReply(3, 2))},
      {"a Wayland server that never accepts", DisplayCase::kWayland, std::nullopt},
      {"a Wayland server that closes every connection", DisplayCase::kWayland, kCloses},
      {"a Wayland server that accepts and never answers", DisplayCase::kWayland, kSilent},
      {"a Wayland server that sends a part of the callback's done and stalls", DisplayCase::kWayland,
       WaylandServing({.cut = 8})},
      {"a Wayland server that sends a done for another object only", DisplayCase::kWayland,
       WaylandServing({.doneFor = 3, .cut = 12})},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Shown(c)) << "the dialog program was run";
  }
}

// A live server, however it answers, within the 3 s that the probe waits.
TEST_F(DisplayTest, AServerThatAnswersInFullIsADisplay) {
  // Two words after the header: read with the wrong byte order, 512 of them.
  const DisplayCase cases[] = {
      {"an X server that accepts the connection", DisplayCase::kX, XServing(XReply(1, 2))},
      {"an X server that refuses the connection", DisplayCase::kX, XServing(XReply(0, 2))},
      {"an X server that asks for more authentication", DisplayCase::kX, XServing(XReply(2, 2))},
      {"an X server whose reply has nothing after the header", DisplayCase::kX, XServing(XReply(1, 0))},
      {"an X server whose reply is long", DisplayCase::kX, XServing(XReply(1, 0x4321))},
      {"an X server that answers after 2 s", DisplayCase::kX,
       XServing(XReply(1, 2), std::chrono::milliseconds(2000))},
      {"an X display at its abstract name only", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kAbstractOnly},
      {"an X display at its path only", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kPathOnly},
      {"an X display whose number has five digits", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kBoth,
       10079},
      {"a Wayland server that answers the round trip", DisplayCase::kWayland, WaylandServing({})},
      {"a Wayland server that sends other events before the done", DisplayCase::kWayland,
       WaylandServing({.before = WaylandEvent(1, 1, {5}) + WaylandEvent(3, 2, {1, 2, 3, 4})})},
      {"a Wayland server that answers after 2 s", DisplayCase::kWayland,
       WaylandServing({.delay = std::chrono::milliseconds(2000)})},
      {"a Wayland display named within XDG_RUNTIME_DIR", DisplayCase::kWaylandInRuntimeDirectory,
       WaylandServing({})},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Shown(c)) << "the report did not reach the dialog";
  }
}

// ssh's X forwarding closes, unanswered, every connection whose setup lacks
// the user's cookie. The run must send the cookie of the authority file for
// that display, and show the report; without it, no display is there.
TEST_F(DisplayTest, AnXServerThatWantsTheUsersCookieLetsTheDialogShowTheReport) {
  // A NUL among the bytes, as random cookies have them.
  const std::string cookie("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x00\x11\x22\x33\x44\x55\x66\x77", 16);
  const std::string otherCookie(16, 'x');
  const std::string host = ThisHostName();
  ASSERT_FALSE(host.empty());
  // A setup that carries the cookie gets the start of a reply, success with
  // nothing after the header; any other is closed unanswered.
  const Serve wantsCookie = [&cookie](int connection) {
    if (ReadXSetup(connection) == cookie) SendAll(connection, XReply(1, 0));
    return false;
  };
  FakeXDisplay x(wantsCookie);
  const std::string& number = x.Number();
  const std::string otherNumber = number + "0";

  enum class Where { kXAuthority, kHome, kNowhere };
  const struct {
    const char* name;
    std::string file;
    Where where;
    bool shown;
  } cases[] = {
      {"the cookie for this host and display, named by XAUTHORITY",
       AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie), Where::kXAuthority, true},
      {"the cookie for this host and display in $HOME/.Xauthority",
       AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie), Where::kHome, true},
      {"the cookie after records of other displays, hosts and kinds",
       AuthorityRecord(kFamilyLocal, host, otherNumber, kCookieName, otherCookie) +
           AuthorityRecord(kFamilyLocal, host + "x", number, kCookieName, otherCookie) +
           AuthorityRecord(kFamilyLocal, host, number, "XDM-AUTHORIZATION-1", otherCookie) +
           AuthorityRecord(kFamilyLocal, host, number, kCookieName, cookie),
       Where::kXAuthority, true},
      {"the cookie for any host and any display", AuthorityRecord(kFamilyWild, "", "", kCookieName, cookie),
       Where::kXAuthority, true},
      {"no authority file", "", Where::kNowhere, false},
      {"another cookie", AuthorityRecord(kFamilyLocal, host, number, kCookieName, otherCookie),
       Where::kXAuthority, false},
      {"the cookie for another display only",
       AuthorityRecord(kFamilyLocal, host, otherNumber, kCookieName, cookie), Where::kXAuthority, false},
  };
  const fs::path authority = directory_ / "authority";
  const fs::path home = directory_ / "home";
  fs::create_directory(home);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(arguments_);
    fs::remove(authority);
    fs::remove(home / ".Xauthority");
    if (c.where == Where::kXAuthority) directory_.Write("authority", c.file);
    if (c.where == Where::kHome) directory_.Write("home/.Xauthority", c.file);
    EXPECT_EQ(ShownWith({{"DISPLAY", x.Display()},
                         {"HOME", home.string()},
                         {"XAUTHORITY", c.where == Where::kHome ? std::nullopt : std::optional(authority.string())}}),
              c.shown);
  }
}

}  // namespace
}  // namespace digitrun::e2e
