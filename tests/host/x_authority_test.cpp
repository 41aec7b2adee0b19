// The authority file's records against the place of an X server, the bounds
// of what is read, and the setup request that carries the cookie found.

#include "host/posix/x_authority.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "x_authority_records.h"

namespace digitrun::host {
namespace {

using testing_support::AuthorityRecord;
using testing_support::kFamilyInternet;
using testing_support::kFamilyInternet6;
using testing_support::kFamilyLocal;
using testing_support::kFamilyWild;

// A family that holds no network address: its data is the server's to read.
constexpr std::uint16_t kFamilyServerInterpreted = 5;
// The host name is passed in through XServerPlace, so the results do not depend on the machine
// that runs the tests.
constexpr std::string_view kHost = "box";
constexpr std::string_view kMit = "MIT-MAGIC-COOKIE-1";
// The two cookies differ, so a case with several records shows which one was taken.
const std::string kCookie = "0123456789abcdef";
const std::string kOther = "fedcba9876543210";

// Defaults to a MIT record with kCookie, so that a case spells out the name or the data only where
// it departs from that.
std::string Record(std::uint16_t family, std::string_view address, std::string_view number,
                   std::string_view name = kMit, std::string_view data = kCookie) {
  return AuthorityRecord(family, address, number, name, data);
}

// The loopback peers stand apart from the other addresses because a local-family record fits them
// but no other TCP peer. The last kind is an IPv4 address written in IPv6 form.
enum class Peer { kLocalSocket, kIpv4, kIpv4Loopback, kIpv6, kIpv6Loopback, kIpv4ThroughIpv6 };

// The address connected to, for each kind of peer.
struct PeerAddress {
  // Leaves pointer on the object's own v4 or v6. A copy would still point into the object it was
  // copied from, so the cases build each one in place and keep it alive during the lookup.
  explicit PeerAddress(Peer peer) {
    const auto four = [this](const char* text) {
      v4.sin_family = AF_INET;
      ::inet_pton(AF_INET, text, &v4.sin_addr);
      pointer = reinterpret_cast<const sockaddr*>(&v4);
    };
    const auto six = [this](const char* text) {
      v6.sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, text, &v6.sin6_addr);
      pointer = reinterpret_cast<const sockaddr*>(&v6);
    };
    switch (peer) {
      // The pointer stays null, which is how XServerPlace is told of a local socket.
      case Peer::kLocalSocket: break;
      case Peer::kIpv4: four("192.0.2.7"); break;
      case Peer::kIpv4Loopback: four("127.0.0.1"); break;
      case Peer::kIpv6: six("2001:db8::7"); break;
      case Peer::kIpv6Loopback: six("::1"); break;
      case Peer::kIpv4ThroughIpv6: six("::ffff:192.0.2.7"); break;
    }
  }
  // These initialisers run before the constructor's body, so they clear the fields that it leaves
  // alone without undoing what it sets.
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* pointer = nullptr;
};

const std::string kIpv4Bytes("\xC0\x00\x02\x07", 4);
// 2001:db8::7 in network order, sixteen bytes with the zeros written out; the length keeps them.
const std::string kIpv6Bytes("\x20\x01\x0D\xB8\0\0\0\0\0\0\0\0\0\0\0\x07", 16);

// A record has no marker at its start, so a cut one shifts all that follows. In the case of a cut
// record before a matching one, nine bytes end after the number's length of 2. The next record's
// family bytes are then read as the number, its "box" as the name and its "10" as the data, and
// the lookup finds nothing. A cut record after a match does no harm, since the first fit has
// already been taken.
TEST(FindXCookieTest, TheFirstMitCookieForTheDisplayAndThePlaceIsTaken) {
  const std::string match = Record(kFamilyLocal, kHost, "10");
  const struct {
    const char* name;
    std::string file;
    Peer peer;
    std::optional<std::string> cookie;  // none: no record fits
  } cases[] = {
      {"a local record for this host and display", match, Peer::kLocalSocket, kCookie},
      {"a record for another display number", Record(kFamilyLocal, kHost, "11"), Peer::kLocalSocket, std::nullopt},
      {"a display number that only begins like it", Record(kFamilyLocal, kHost, "1"), Peer::kLocalSocket,
       std::nullopt},
      {"a record for any display number", Record(kFamilyLocal, kHost, ""), Peer::kLocalSocket, kCookie},
      {"another kind of authorisation", Record(kFamilyLocal, kHost, "10", "XDM-AUTHORIZATION-1"),
       Peer::kLocalSocket, std::nullopt},
      {"a name that only begins like the MIT cookie's", Record(kFamilyLocal, kHost, "10", "MIT-MAGIC-COOKIE"),
       Peer::kLocalSocket, std::nullopt},
      {"a local record for another host", Record(kFamilyLocal, "other", "10"), Peer::kLocalSocket, std::nullopt},
      {"the wild family, for a local socket", Record(kFamilyWild, "", "10"), Peer::kLocalSocket, kCookie},
      {"the wild family, over TCP", Record(kFamilyWild, "anything", ""), Peer::kIpv4, kCookie},
      {"the first of two records that fit",
       Record(kFamilyLocal, kHost, "10", kMit, kOther) + match, Peer::kLocalSocket, kOther},
      {"records that do not fit, then one that does",
       Record(kFamilyLocal, kHost, "11", kMit, kOther) + Record(kFamilyLocal, "other", "10", kMit, kOther) +
           Record(kFamilyLocal, kHost, "10", "XDM-AUTHORIZATION-1", kOther) + match,
       Peer::kLocalSocket, kCookie},
      {"an empty file", "", Peer::kLocalSocket, std::nullopt},
      {"a file cut inside the cookie", match.substr(0, match.size() - 1), Peer::kLocalSocket, std::nullopt},
      {"a file cut inside a length", match.substr(0, 5), Peer::kLocalSocket, std::nullopt},
      {"a file cut after the family", match.substr(0, 2), Peer::kLocalSocket, std::nullopt},
      {"a matching record, then a cut one", match + match.substr(0, 7), Peer::kLocalSocket, kCookie},
      {"a cut record before a matching one", Record(kFamilyLocal, kHost, "11").substr(0, 9) + match,
       Peer::kLocalSocket, std::nullopt},
      {"a field longer than the rest of the file",
       std::string("\x01\x00\x00\x03", 4) + "box" + std::string("\x00\x02", 2) + "10" +
           std::string("\x00\x12", 2) + std::string(kMit) + std::string("\xFF\xFF", 2) + kCookie,
       Peer::kLocalSocket, std::nullopt},
      {"an IPv4 record for the address connected to", Record(kFamilyInternet, kIpv4Bytes, "10"), Peer::kIpv4,
       kCookie},
      {"an IPv4 record for another address", Record(kFamilyInternet, std::string("\xC0\x00\x02\x08", 4), "10"),
       Peer::kIpv4, std::nullopt},
      {"an IPv4 record for a local socket", Record(kFamilyInternet, kIpv4Bytes, "10"), Peer::kLocalSocket,
       std::nullopt},
      // The four bytes alone are not the address: the family must say IPv4.
      {"an IPv6 record whose address is the IPv4 one's bytes", Record(kFamilyInternet6, kIpv4Bytes, "10"),
       Peer::kIpv4, std::nullopt},
      {"a record of another family whose address is the IPv4 one's bytes", Record(kFamilyServerInterpreted, kIpv4Bytes, "10"),
       Peer::kIpv4, std::nullopt},
      {"an IPv6 record whose address is the bytes of an IPv4 one reached through IPv6",
       Record(kFamilyInternet6, kIpv4Bytes, "10"), Peer::kIpv4ThroughIpv6, std::nullopt},
      {"an IPv6 record for the address connected to", Record(kFamilyInternet6, kIpv6Bytes, "10"), Peer::kIpv6,
       kCookie},
      {"an IPv6 record for an IPv4 address", Record(kFamilyInternet6, kIpv6Bytes, "10"), Peer::kIpv4,
       std::nullopt},
      {"an IPv4 record for that address reached through IPv6", Record(kFamilyInternet, kIpv4Bytes, "10"),
       Peer::kIpv4ThroughIpv6, kCookie},
      {"a local record over TCP to 127.0.0.1, as ssh's forwarding writes it", match, Peer::kIpv4Loopback, kCookie},
      {"a local record over TCP to ::1", match, Peer::kIpv6Loopback, kCookie},
      {"a local record over TCP to another machine", match, Peer::kIpv4, std::nullopt},
      {"a local record over TCP to another IPv6 machine", match, Peer::kIpv6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerAddress peer(c.peer);
    // The place holds a pointer into peer, which therefore has to outlive this call. Each case
    // looks for display "10" on host "box".
    const std::optional<XCookie> found = FindXCookie(c.file, XServerPlace{peer.pointer, "10", kHost});
    EXPECT_EQ(found.has_value(), c.cookie.has_value());
    // The check above does not stop the test, so both values are tested again before they are
    // dereferenced.
    if (found && c.cookie) {
      EXPECT_EQ(found->name, kMit);
      EXPECT_EQ(found->data, *c.cookie);
    }
  }
}

// The record's empty address equals the empty host name byte for byte, yet it must not count as a
// match: an unknown host name fits no local record.
TEST(FindXCookieTest, WithoutAHostNameNoLocalRecordFits) {
  EXPECT_FALSE(FindXCookie(Record(kFamilyLocal, "", "10"), XServerPlace{nullptr, "10", ""}).has_value());
}

// The first record in the file fits, so only the size of the whole can make the second lookup come
// back empty.
TEST(FindXCookieTest, AFileLargerThanTheLimitIsIgnored) {
  const std::string match = Record(kFamilyLocal, kHost, "10");
  const XServerPlace place{nullptr, "10", kHost};
  // Grows the file by whole records until one more would pass kXAuthorityLimit, so the largest
  // size reached is still within the limit.
  std::string file = match;
  while (file.size() + match.size() <= kXAuthorityLimit) file += match;
  ASSERT_TRUE(FindXCookie(file, place).has_value());
  // One more record takes the size over the limit.
  file += match;
  EXPECT_FALSE(FindXCookie(file, place).has_value());
}

// ReadXAuthority finds its file through XAUTHORITY and HOME, which belong to the whole process.
// The fixture saves both before each test and puts them back afterwards, and gives the test a
// directory of its own to write in.
class ReadXAuthorityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(directory_);
    const char* authority = std::getenv("XAUTHORITY");
    // The value is copied because a later setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    if (authority != nullptr) savedAuthority_ = authority;
    const char* home = std::getenv("HOME");
    if (home != nullptr) savedHome_ = home;
  }
  // Runs after a failed assertion too, so changed variables and leftover files do not reach the
  // next test.
  void TearDown() override {
    Restore("XAUTHORITY", savedAuthority_);
    Restore("HOME", savedHome_);
    std::filesystem::remove_all(directory_);
  }
  // An unset variable is unset again rather than set to "", because the two mean different things
  // to ReadXAuthority.
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // The file's path.
  std::string Write(const char* name, const std::string& bytes) const {
    // The name may contain a subdirectory, as "home/.Xauthority" does, but that directory must
    // exist already.
    const std::filesystem::path path = directory_ / name;
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    // Closing flushes the stream, so a write that fails only at that point is still seen by the
    // check below.
    file.close();
    // ADD_FAILURE records the failure and goes on, which a function that returns a value needs;
    // the fatal assertions return void.
    if (!file) ADD_FAILURE() << "cannot write " << path;
    return path.string();
  }

  // The process id keeps test processes that run at the same time out of each other's files.
  std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("digitrun-x-authority-" + std::to_string(::getpid()));
  // Empty when the variable was not set, as distinct from set to "".
  std::optional<std::string> savedAuthority_;
  std::optional<std::string> savedHome_;
};

// Everything that cannot be read gives the same "" as an empty file, so the result does not tell
// the two apart.
TEST_F(ReadXAuthorityTest, AFileUpToTheLimitIsReadWholeAndNothingElseIsRead) {
  const std::string atLimit(kXAuthorityLimit, 'a');
  EXPECT_EQ(ReadXAuthorityFile(Write("small", "record").c_str()), "record");
  EXPECT_EQ(ReadXAuthorityFile(Write("empty", "").c_str()), "");
  EXPECT_EQ(ReadXAuthorityFile(Write("at-limit", atLimit).c_str()), atLimit);
  // One byte too many gives nothing at all, not the first kXAuthorityLimit bytes.
  EXPECT_EQ(ReadXAuthorityFile(Write("over-limit", atLimit + "a").c_str()), "");
  EXPECT_EQ(ReadXAuthorityFile((directory_ / "missing").c_str()), "");
  EXPECT_EQ(ReadXAuthorityFile(directory_.c_str()), "");
  // A FIFO with no writer would block a plain open for ever.
  const std::filesystem::path fifo = directory_ / "fifo";
  // Fatal, because without the FIFO the next line would pass merely as another missing file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadXAuthorityFile(fifo.c_str()), "");
}

TEST_F(ReadXAuthorityTest, XAuthorityNamesTheFileElseHomeHoldsIt) {
  const std::string named = Write("named", "named file");
  std::filesystem::create_directories(directory_ / "home");
  Write("home/.Xauthority", "home file");
  ::setenv("HOME", (directory_ / "home").c_str(), 1);
  ::setenv("XAUTHORITY", named.c_str(), 1);
  // HOME also leads to a file here, so this shows that XAUTHORITY goes first.
  EXPECT_EQ(ReadXAuthority(), "named file");
  // Set but empty, as X clients take it: no file at all.
  ::setenv("XAUTHORITY", "", 1);
  EXPECT_EQ(ReadXAuthority(), "");
  ::unsetenv("XAUTHORITY");
  // Only an unset XAUTHORITY lets the lookup fall back to .Xauthority under HOME.
  EXPECT_EQ(ReadXAuthority(), "home file");
  ::unsetenv("HOME");
  EXPECT_EQ(ReadXAuthority(), "");
}

// The header is twelve bytes: "l" for least significant byte first, the protocol version 11, then
// the lengths of the name and of the data at offsets 6 and 8. Without a cookie both lengths are
// zero and nothing follows.
TEST(XSetupRequestTest, TheCookieFollowsTheHeaderEachPartPaddedToFourBytes) {
  EXPECT_EQ(XSetupRequest(std::nullopt), std::string("l\0\x0B\0\0\0\0\0\0\0\0\0", 12));
  // The name is 0x12 = 18 bytes long and takes two bytes of padding to reach 20; the 16 bytes of
  // data need none.
  const std::string expected = std::string("l\0\x0B\0\0\0\x12\0\x10\0\0\0", 12) + "MIT-MAGIC-COOKIE-1" +
                               std::string(2, '\0') + kCookie;
  EXPECT_EQ(XSetupRequest(XCookie{kMit, kCookie}), expected);
  // Lengths of 1 and 5 are sent as they are, without the three bytes of padding that each part
  // gets.
  const std::string odd = std::string("l\0\x0B\0\0\0\x01\0\x05\0\0\0", 12) + "N" + std::string(3, '\0') +
                          "ABCDE" + std::string(3, '\0');
  EXPECT_EQ(XSetupRequest(XCookie{"N", "ABCDE"}), odd);
  // 300 is 0x012C, more than one byte holds, so the length must be sent as 2C 01. As a multiple of
  // four it needs no padding.
  const std::string big(300, 'c');
  const std::string request = XSetupRequest(XCookie{kMit, big});
  ASSERT_EQ(request.size(), 12U + 20U + 300U);
  EXPECT_EQ(request.substr(8, 2), std::string("\x2C\x01", 2));
}

}  // namespace
}  // namespace digitrun::host
