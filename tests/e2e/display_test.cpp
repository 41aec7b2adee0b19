// A failure report where a graphical session is named: the report must
// reach the dialog when the display's server answers in full within the
// probe's time, and standard error otherwise, the run ending by itself. Each
// display is a test of its own; those that wait out the probe's 3 s are
// named WaitsOut..., which the quick loop leaves out. And
// an X server that lets in only a client with the user's cookie, as ssh's
// forwarding does: the run must send it and show the report in the dialog.

#include <sys/resource.h>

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

// The case's sentence as a test's name: its words capitalized, letters and
// digits only.
std::string CaseName(const testing::TestParamInfo<DisplayCase>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (letter) name += wordStart && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    wordStart = !letter;
  }
  return name;
}

// A display that cannot show the report: the report must reach standard
// error, and the run must end by itself, the dialog program never started.
class NoDisplayTest : public DisplayTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(NoDisplayTest, ReportGoesToStandardError) { EXPECT_FALSE(Shown(GetParam())) << "the dialog program was run"; }

// Servers that say at once that they are none.
const DisplayCase kRefusing[] = {
    {"an X server that closes every connection", DisplayCase::kX, kCloses},
    {"a reply whose status is none of the setup's", DisplayCase::kX, XServing(XReply(3, 2))},
    // 257 words, of which one comes: read without the length's high byte, the reply would be whole.
    {"an X reply that ends within the length its two bytes give", DisplayCase::kX,
     XServingInPieces({XReply(1, 0x0101).substr(0, 12)}, {}, true)},
    {"a Wayland server that closes every connection", DisplayCase::kWayland, kCloses},
};
INSTANTIATE_TEST_SUITE_P(Refused, NoDisplayTest, testing::ValuesIn(kRefusing), CaseName);

// Servers that leave the probe to its deadline, however much they send.
const DisplayCase kUnanswering[] = {
    {"an X server that never accepts", DisplayCase::kX, std::nullopt},
    {"an X server that accepts and never answers", DisplayCase::kX, kSilent},
    {"an X server that sends the first byte of its reply and stalls", DisplayCase::kX,
     XServing(XReply(1, 2).substr(0, 1))},
    {"an X server that sends all of its reply's header but not the rest", DisplayCase::kX,
     XServing(XReply(1, 2).substr(0, 12))},
    {"a Wayland server that never accepts", DisplayCase::kWayland, std::nullopt},
    {"a Wayland server that accepts and never answers", DisplayCase::kWayland, kSilent},
    {"a Wayland server that sends a part of the callback's done and stalls", DisplayCase::kWayland,
     WaylandServing({.cut = 8})},
    {"a Wayland server that sends a done for another object only", DisplayCase::kWayland,
     WaylandServing({.doneFor = 3, .cut = 12})},
    {"a Wayland server that sends other events for ever", DisplayCase::kWayland, WaylandFlooding()},
};
INSTANTIATE_TEST_SUITE_P(WaitsOutTheProbe, NoDisplayTest, testing::ValuesIn(kUnanswering), CaseName);

// A live server, however it answers, within the 3 s that the probe waits.
class ADisplayTest : public DisplayTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(ADisplayTest, ReportGoesToTheDialog) { EXPECT_TRUE(Shown(GetParam())) << "the report did not reach the dialog"; }

// Two words after the header: read with the wrong byte order, 512 of them.
const DisplayCase kAnswering[] = {
    {"an X server that accepts the connection", DisplayCase::kX, XServing(XReply(1, 2))},
    {"an X server that refuses the connection", DisplayCase::kX, XServing(XReply(0, 2))},
    {"an X server that asks for more authentication", DisplayCase::kX, XServing(XReply(2, 2))},
    {"an X server whose reply has nothing after the header", DisplayCase::kX, XServing(XReply(1, 0))},
    {"an X server whose reply is long", DisplayCase::kX, XServing(XReply(1, 0x4321))},
    {"an X server whose reply comes in pieces of 2 bytes and 6", DisplayCase::kX,
     XServingInPieces({XReply(1, 0).substr(0, 2), XReply(1, 0).substr(2)}, std::chrono::milliseconds(200), false)},
    {"an X server that answers after 2 s", DisplayCase::kX, XServing(XReply(1, 2), std::chrono::milliseconds(2000))},
    {"an X display at its abstract name only", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kAbstractOnly},
    {"an X display at its path only", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kPathOnly},
    {"an X display whose number has five digits", DisplayCase::kX, XServing(XReply(1, 2)), XSockets::kBoth, 10079},
    {"a Wayland server that answers the round trip", DisplayCase::kWayland, WaylandServing({})},
    {"a Wayland server that sends other events before the done", DisplayCase::kWayland,
     WaylandServing({.before = WaylandEvent(1, 1, {5}) + WaylandEvent(3, 2, {1, 2, 3, 4})})},
    {"a Wayland server that answers after 2 s", DisplayCase::kWayland,
     WaylandServing({.delay = std::chrono::milliseconds(2000)})},
    {"a Wayland display named within XDG_RUNTIME_DIR", DisplayCase::kWaylandInRuntimeDirectory, WaylandServing({})},
};
INSTANTIATE_TEST_SUITE_P(Answers, ADisplayTest, testing::ValuesIn(kAnswering), CaseName);

// The processor time of the test's children that have ended so far.
std::chrono::microseconds ChildrenTime() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto time = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return time(usage.ru_utime) + time(usage.ru_stime);
}

// A server that closes the connection at once ends the probe at once: the
// run must not spin on the closed connection until the deadline. What the
// run costs the processor beyond a run with no display shows it; a probe
// that spins costs the whole 3 s.
TEST_F(DisplayTest, AServerThatClosesAtOnceEndsTheProbeWithoutSpinning) {
  const auto before = ChildrenTime();
  EXPECT_FALSE(ShownWith({}));
  const auto alone = ChildrenTime() - before;
  // Closed before the request, or once it has come whole.
  const Serve xClosesAfterSetup = [](int connection) {
    static_cast<void>(ReadXSetup(connection));
    return false;
  };
  const Serve waylandClosesAfterSync = [](int connection) {
    char sync[12];
    static_cast<void>(ReadExactly(connection, sync, sizeof sync));
    return false;
  };
  const DisplayCase cases[] = {
      {"an X server that closes at once", DisplayCase::kX, kCloses},
      {"an X server that closes after the setup", DisplayCase::kX, xClosesAfterSetup},
      {"a Wayland server that closes at once", DisplayCase::kWayland, kCloses},
      {"a Wayland server that closes after the sync", DisplayCase::kWayland, waylandClosesAfterSync},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = ChildrenTime();
    EXPECT_FALSE(Shown(c));
    const auto probed = ChildrenTime() - start;
    EXPECT_LT(probed - alone, std::chrono::seconds(1))
        << "the run with the closed connection took " << probed.count() << " us of processor time, "
        << alone.count() << " us without a display";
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
