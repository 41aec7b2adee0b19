// An X display on a host named by name: the probe takes a numeric address as
// it stands, localhost, and a name of /etc/hosts, read whole whatever its
// size; any other name is no display, and the report goes to standard error
// at once, no name server asked. The run sees files of the test's in place
// of /etc/hosts and /etc/resolv.conf, in a mount namespace of its own; the
// only name server there is a listener on a loopback address that counts
// what it is sent: nothing of the test leaves this machine.

#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_test_fixture.h"
#include "fake_display.h"
#include "scratch_directory.h"

namespace digitrun::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The name server's address: in 127.0.0.0/8, away from the usual ones.
constexpr std::uint32_t kNameServer = 0x7F350001;  // 127.53.0.1
constexpr const char* kNameServerText = "127.53.0.1";

// A name server that never answers and counts the queries it is sent.
class CountingNameServer {
 public:
  CountingNameServer() {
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
        if (::recv(socket_, query, sizeof query, 0) >= 0) ++queries_;
      }
    });
  }
  ~CountingNameServer() {
    if (server_.joinable()) {
      server_.request_stop();
      server_.join();
    }
    if (socket_ >= 0) ::close(socket_);
  }
  CountingNameServer(const CountingNameServer&) = delete;
  CountingNameServer& operator=(const CountingNameServer&) = delete;

  [[nodiscard]] bool Bound() const { return socket_ >= 0; }
  [[nodiscard]] int Queries() const { return queries_; }

 private:
  int socket_ = -1;
  std::atomic<int> queries_ = 0;
  std::jthread server_;
};

class DisplayLookupTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    directory_.Write("hosts", "127.0.0.1 digitrun-hosts.test Digitrun-Alias.Test\n");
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
    if (!names_.Bound()) GTEST_SKIP() << "cannot listen for names at " << kNameServerText << " port 53";
    // The first display number whose TCP port is free.
    for (int number = 79; number < 200 && !x_; ++number) {
      x_.emplace(static_cast<std::uint16_t>(6000 + number), XServing(XReply(1, 2)));
      if (x_->Bound()) {
        display_ = std::string(":").append(std::to_string(number));
      } else {
        x_.reset();
      }
    }
    if (!x_) GTEST_SKIP() << "no free X port from 6079 on";
    // Long enough for any run that waits no longer than the probe's 3 s.
    timeout_ = std::chrono::seconds(20);
  }

  CountingNameServer names_;
  std::optional<FakeServer> x_;
  std::string display_;
};

// Every run that finds an address reaches an X server on 127.0.0.1; every
// other one is no display, and asks no name server.
TEST_F(DisplayLookupTest, OnlyANumericAddressLocalhostOrANameOfTheHostsFileIsADisplay) {
  const struct {
    const char* host;
    bool shown;
  } cases[] = {
      {"127.0.0.1", true},                // a numeric address, no lookup
      {"localhost", true},                // this machine, whatever the hosts file says
      {"digitrun-hosts.test", true},      // in /etc/hosts
      {"DIGITRUN-ALIAS.test", true},      // an alias there, in another case
      {"tcp/digitrun-hosts.test", true},  // the same host, over TCP as it always is
      {"tcp/127.0.0.1", true},
      {"tcp/localhost", true},
      {"digitrun-dns.test", false},       // a name only a name server could know
      {"digitrun-short", false},          // nor with the search domain
      {"digitrun-none.test", false},
      {"silent.digitrun.test", false},
      {"tcp/digitrun-none.test", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ShownWith({{"DISPLAY", std::string(c.host).append(display_)}}), c.shown);
  }
  EXPECT_EQ(names_.Queries(), 0) << "a name server was asked";
}

// A hosts file of blocking lists, many MiB long, is read to its end.
TEST_F(DisplayLookupTest, ANameAtTheEndOfALargeHostsFileIsFound) {
  std::string hosts = "127.0.0.1 digitrun-first.test\n";
  while (hosts.size() < (std::size_t{6} << 20)) hosts += "0.0.0.0 blocked-" + std::to_string(hosts.size()) + ".test\n";
  hosts += "127.0.0.1 digitrun-last.test";
  directory_.Write("hosts", hosts);
  for (const char* host : {"digitrun-first.test", "digitrun-last.test"}) {
    SCOPED_TRACE(host);
    EXPECT_TRUE(ShownWith({{"DISPLAY", std::string(host).append(display_)}}));
  }
  EXPECT_EQ(names_.Queries(), 0) << "a name server was asked";
}

// A FIFO in place of /etc/hosts, which no one writes, cannot hold up the
// report: its names are none, and a numeric address still reaches the server.
TEST_F(DisplayLookupTest, AHostsFileThatIsAFifoHoldsNothingUp) {
  fs::remove(directory_ / "hosts");
  ASSERT_EQ(::mkfifo((directory_ / "hosts").c_str(), 0666), 0) << std::strerror(errno);
  EXPECT_FALSE(ShownWith({{"DISPLAY", "digitrun-hosts.test" + display_}}));
  EXPECT_TRUE(ShownWith({{"DISPLAY", "127.0.0.1" + display_}}));
}

// A test that cannot run here says so: skipped, which ctest counts apart,
// never passed. The lookup's tests run again in a process of their own, once
// with the name server's port taken and once as a user who may not mount: no
// test may pass, or fail, there.
TEST(UnrunnableLookupTest, EveryTestSaysItSkipped) {
  const ScratchDirectory place;
  const fs::path copy = place / "digitrun_e2e_tests";  // one that every user may run
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an unprivileged user" : "the name server's port taken");
    // The port taken here, unless it is taken already.
    int held = -1;
    if (!unprivileged) {
      held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      address.sin_addr.s_addr = htonl(kNameServer);
      if (held >= 0 && ::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ASSERT_EQ(errno, EADDRINUSE) << std::strerror(errno);
        ::close(held);
        held = -1;
      }
    }
    RunOptions options;
    options.directory = place.Path();
    options.unprivileged = unprivileged;
    const RunResult result = RunCommand({copy.string(), "--gtest_filter=DisplayLookupTest.*"}, options);
    if (held >= 0) ::close(held);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("[  SKIPPED ] DisplayLookupTest."), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("[  PASSED  ] 0 tests."), std::string::npos) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find("[       OK ]"), std::string::npos) << result.standardOutput;
  }
}

}  // namespace
}  // namespace digitrun::e2e
