// What the display probe's name lookup takes from /etc/resolv.conf and
// /etc/hosts, and the names it asks the name servers for.

#include "host/posix/resolver_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace digitrun::host {
namespace {

// The three servers kept are the first three that hold an address; keywords must match whole, so
// "searching" sets no search list.
TEST(ParseResolverConfigTest, ServersSearchDomainsAndNdots) {
  const ResolverConfig config = ParseResolverConfig(
      "# a comment\n"
      "nameserver 192.0.2.1\r\n"
      "\tnameserver   2001:db8::53 ; after the address\n"
      "; nameserver 192.0.2.9\n"
      "nameserver\n"
      "nameserver 192.0.2.3\n"
      "nameserver 192.0.2.4\n"
      "search one.test two.test\n"
      "options rotate ndots:3 timeout:1\n"
      "searching nothing.test\n"
      "nameserver 192.0.2.5");
  EXPECT_EQ(config.servers, (std::vector<std::string>{"192.0.2.1", "2001:db8::53", "192.0.2.3"}));
  EXPECT_EQ(config.search, (std::vector<std::string>{"one.test", "two.test"}));
  EXPECT_EQ(config.ndots, 3);

  // With no options line, ndots is 1.
  EXPECT_EQ(ParseResolverConfig("").ndots, 1);
  EXPECT_TRUE(ParseResolverConfig("").servers.empty());
  // The last of search and domain holds; at most six domains.
  EXPECT_EQ(ParseResolverConfig("search a.test b.test\ndomain c.test\n").search, (std::vector<std::string>{"c.test"}));
  // A later search line replaces the domain line instead of adding to it, and the seventh domain,
  // g, is dropped.
  EXPECT_EQ(ParseResolverConfig("domain c.test\nsearch a b c d e f g\n").search,
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  // Two digits above the limit are lowered to 15, not ignored.
  EXPECT_EQ(ParseResolverConfig("options ndots:99\n").ndots, 15);
  // A value that is missing, not a number or three digits long leaves the default of 1; 123 is not
  // lowered to 15 as 99 is.
  for (const char* ignored : {"options ndots:\n", "options ndots:x\n", "options ndots:123\n", "options ndots 2\n"}) {
    EXPECT_EQ(ParseResolverConfig(ignored).ndots, 1) << ignored;
  }
}

TEST(HostsFileAddressesTest, EveryLineThatGivesTheNameInAnyCase) {
  const std::string hosts =
      "127.0.0.1\tlocalhost\n"
      "# 192.0.2.9 box.test\n"
      "192.0.2.1 box.test box  # the first\n"
      "::1 localhost ip6-localhost\n"
      "192.0.2.2   other.test BOX\n"
      "box.test 192.0.2.3\n"
      "192.0.2.4 boxes.test\n"
      "192.0.2.5 box";
  // Addresses come in file order, from the first name or a later alias alike; the last line counts
  // without a line end.
  EXPECT_EQ(HostsFileAddresses(hosts, "box"), (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.5"}));
  EXPECT_EQ(HostsFileAddresses(hosts, "Box.Test"), (std::vector<std::string>{"192.0.2.1"}));
  EXPECT_EQ(HostsFileAddresses(hosts, "localhost"), (std::vector<std::string>{"127.0.0.1", "::1"}));
  // The first column is the address, and is not matched as a name.
  EXPECT_TRUE(HostsFileAddresses(hosts, "192.0.2.1").empty());
  EXPECT_TRUE(HostsFileAddresses(hosts, "bo").empty());
  EXPECT_TRUE(HostsFileAddresses("", "box").empty());
}

TEST(CandidateNamesTest, SearchDomainsBeforeOrAfterTheNameByItsDots) {
  ResolverConfig config;
  // The dot that ends "two.test." does not reach the candidates: "box" gives "box.two.test".
  config.search = {"one.test", "two.test."};
  const struct {
    const char* name;
    int ndots;
    std::vector<std::string> names;
  } cases[] = {
      {"box", 1, {"box.one.test", "box.two.test", "box"}},
      {"box.lan", 1, {"box.lan", "box.lan.one.test", "box.lan.two.test"}},
      {"box.lan", 2, {"box.lan.one.test", "box.lan.two.test", "box.lan"}},
      {"box.lan.", 1, {"box.lan"}},
      {"box", 0, {"box", "box.one.test", "box.two.test"}},
      {"", 1, {}},
  };
  // A name with at least ndots dots is tried as it stands first, otherwise last: "box.lan" has one
  // dot, so it leads with ndots 1 and trails with ndots 2. A final dot turns the search list off
  // and is removed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.ndots = c.ndots;
    EXPECT_EQ(CandidateNames(c.name, config), c.names);
  }
  EXPECT_EQ(CandidateNames("box", ResolverConfig{}), (std::vector<std::string>{"box"}));
}

}  // namespace
}  // namespace digitrun::host
