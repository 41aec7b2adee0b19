/*
 * Checks that LookUpHost turns a numeric IPv4 or IPv6 host into exactly one socket address, and a
 * malformed one into none. Each result goes through Describe, which flattens the socket address
 * into plain fields that the parameterised test compares with its table row. Every lookup gets a
 * deadline one second ahead.
 */
#include "host/posix/name_lookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace digitrun::host {
namespace {

// What one address found names: its family, port and text, and the IPv6 scope.
struct Named {
  int family = 0;
  std::uint16_t port = 0;
  std::string text;
  std::uint32_t scope = 0;
};

Named Describe(const HostAddress& address) {
  Named named;
  named.family = address.Pointer()->sa_family;
  // Sized for the longest IPv6 text, so IPv4 fits too; zeroed, so a family other than these two
  // gives an empty text.
  char text[INET6_ADDRSTRLEN] = {};
  if (named.family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address.storage, sizeof v4);
    named.port = ntohs(v4.sin_port);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (named.family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address.storage, sizeof v6);
    named.port = ntohs(v6.sin6_port);
    // The scope is kept apart because inet_ntop sees only the address bytes: "fe80::1%7" gives
    // text "fe80::1" and scope 7.
    named.scope = v6.sin6_scope_id;
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  named.text = text;
  return named;
}

struct NumericCase {
  const char* host;
  int family;
  const char* text;
  std::uint32_t scope;
};

class NumericHostTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericHostTest, IsTakenAsItStandsWithThePortSet) {
  const NumericCase& wanted = GetParam();
  const auto found = LookUpHost(wanted.host, 6007, Clock::now() + std::chrono::seconds(1));
  // Must stop the test here, since found[0] is read next.
  ASSERT_EQ(found.size(), 1U) << wanted.host;
  const Named named = Describe(found[0]);
  EXPECT_EQ(named.family, wanted.family) << wanted.host;
  EXPECT_EQ(named.port, 6007) << wanted.host;
  EXPECT_EQ(named.text, wanted.text) << wanted.host;
  EXPECT_EQ(named.scope, wanted.scope) << wanted.host;
}

INSTANTIATE_TEST_SUITE_P(Addresses, NumericHostTest,
                         ::testing::Values(NumericCase{"127.0.0.1", AF_INET, "127.0.0.1", 0},
                                           NumericCase{"10.1.2.3", AF_INET, "10.1.2.3", 0},
                                           NumericCase{"::1", AF_INET6, "::1", 0},
                                           NumericCase{"fe80::1%7", AF_INET6, "fe80::1", 7},
                                           NumericCase{"fe80::1%lo", AF_INET6, "fe80::1", 1}));

// Not numeric and not in any hosts file: no address, without asking anyone.
TEST(NumericHostTest, AnAddressThatIsNotWellFormedIsNoAddress) {
  // In turn: an octet above 255, five parts, an empty scope, scope zero, an unknown interface, and
  // a scope number with a trailing letter.
  for (const char* host : {"300.1.2.3", "1.2.3.4.5", "fe80::1%", "fe80::1%0", "fe80::1%no-such-interface", "::1%7x"}) {
    EXPECT_TRUE(LookUpHost(host, 6007, Clock::now() + std::chrono::seconds(1)).empty()) << host;
  }
}

}  // namespace
}  // namespace digitrun::host
