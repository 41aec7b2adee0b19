// An X display on a host named by name: the probe looks the name up within
// its 3 s, in /etc/hosts and from the name servers of /etc/resolv.conf. The
// run sees files of the test's in place of both, in a mount namespace of its
// own, and the only name server is a stub on a loopback address: nothing of
// the test leaves this machine.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "display_test_fixture.h"
#include "fake_display.h"

namespace digitrun::e2e {
namespace {

using namespace std::string_literals;

// The name server's address: in 127.0.0.0/8, away from the usual ones.
constexpr std::uint32_t kNameServer = 0x7F350001;  // 127.53.0.1
constexpr const char* kNameServerText = "127.53.0.1";

// A name server that knows some names at 127.0.0.1 (IPv4 only), never
// answers for a name that begins with "silent", and says of any other that
// there is no such name.
class StubNameServer {
 public:
  explicit StubNameServer(std::vector<std::string> known) : known_(std::move(known)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(kNameServer);
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (socket_ >= 0) ::close(socket_);
      socket_ = -1;
      return;
    }
    server_ = std::jthread([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        char query[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(socket_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) continue;
        const std::optional<std::string> reply = Answer(std::string_view(query, static_cast<std::size_t>(got)));
        if (reply) {
          ::sendto(socket_, reply->data(), reply->size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
      }
    });
  }
  ~StubNameServer() {
    if (server_.joinable()) {
      server_.request_stop();
      server_.join();
    }
    if (socket_ >= 0) ::close(socket_);
  }
  StubNameServer(const StubNameServer&) = delete;
  StubNameServer& operator=(const StubNameServer&) = delete;

  [[nodiscard]] bool Bound() const { return socket_ >= 0; }

 private:
  [[nodiscard]] std::optional<std::string> Answer(std::string_view query) const {
    // The question's name, label by label, then its type and class.
    std::string name;
    std::size_t at = 12;
    while (at < query.size() && query[at] != '\0') {
      const auto length = static_cast<unsigned char>(query[at]);
      if (at + 1 + length > query.size()) return std::nullopt;
      if (!name.empty()) name += '.';
      name.append(query.substr(at + 1, length));
      at += 1 + length;
    }
    if (at + 5 > query.size()) return std::nullopt;
    const std::string_view question = query.substr(12, at + 5 - 12);
    const bool ipv4 = query[at + 1] == '\0' && query[at + 2] == '\x01';
    if (name.rfind("silent", 0) == 0) return std::nullopt;
    const bool known = std::find(known_.begin(), known_.end(), name) != known_.end();
    // Flags: a reply, recursion wanted and done; "no such name" unless known.
    std::string reply = std::string(query.substr(0, 2)) + (known ? "\x81\x80"s : "\x81\x83"s) + "\x00\x01"s +
                        (known && ipv4 ? "\x00\x01"s : "\x00\x00"s) + "\x00\x00\x00\x00"s + std::string(question);
    if (known && ipv4) reply += "\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01"s;
    return reply;
  }

  std::vector<std::string> known_;
  int socket_ = -1;
  std::jthread server_;
};

class DisplayLookupTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    directory_.Write("hosts", "127.0.0.1 localhost\n127.0.0.1 digitrun-hosts.test Digitrun-Alias.Test\n");
    // The C library's lookup would wait 30 s for each of five tries.
    directory_.Write("resolv.conf", "nameserver "s + kNameServerText +
                                        "\nsearch digitrun.test\noptions timeout:30 attempts:5\n");
    prefix_ = {"unshare",
               "--mount",
               "--propagation",
               "private",
               "/bin/sh",
               "-c",
               R"(mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@")",
               "sh",
               (directory_ / "hosts").string(),
               (directory_ / "resolv.conf").string()};
    RunOptions options;
    options.timeout = std::chrono::seconds(30);
    std::vector<std::string> command = prefix_;
    command.emplace_back("true");
    if (RunCommand(command, options).exitStatus != 0) {
      GTEST_SKIP() << "no mount namespace with the test's /etc/hosts and /etc/resolv.conf here (needs root)";
    }
    // Long enough for any run that waits no longer than the probe's 3 s.
    timeout_ = std::chrono::seconds(20);
  }
};

// Every run goes through the name lookup to an X server on 127.0.0.1.
TEST_F(DisplayLookupTest, AHostNameIsLookedUpWithinTheProbesTime) {
  StubNameServer names({"digitrun-dns.test", "digitrun-short.digitrun.test"});
  if (!names.Bound()) GTEST_SKIP() << "cannot serve names at " << kNameServerText << " port 53";
  // The first display number whose TCP port is free.
  std::optional<FakeServer> x;
  int number = 79;
  for (; number < 200; ++number) {
    x.emplace(static_cast<std::uint16_t>(6000 + number), XServing(XReply(1, 2)));
    if (x->Bound()) break;
  }
  ASSERT_TRUE(x->Bound()) << "no free X port";
  const std::string display = std::string(":").append(std::to_string(number));
  const struct {
    const char* host;
    bool shown;
  } cases[] = {
      {"127.0.0.1", true},                // a numeric address, no lookup
      {"digitrun-hosts.test", true},      // in /etc/hosts
      {"DIGITRUN-ALIAS.test", true},      // an alias there, in another case
      {"digitrun-dns.test", true},        // from the name server
      {"digitrun-short", true},           // from the name server, with the search domain
      {"digitrun-none.test", false},      // no such name, the server says
      {"silent.digitrun.test", false},    // no answer at all: given up at the probe's deadline
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ShownWith({{"DISPLAY", std::string(c.host).append(display)}}), c.shown);
  }
}

}  // namespace
}  // namespace digitrun::e2e
