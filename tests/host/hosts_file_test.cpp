// The addresses that the display probe's name lookup takes from /etc/hosts:
// every line that gives the name, in any case, whichever way the file's
// bytes are cut into the pieces it is read in.

#include "host/posix/hosts_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace digitrun::host {
namespace {

// The search over the text given in pieces of the size (0: whole).
std::vector<std::string> Addresses(std::string_view text, std::string_view name, std::size_t piece) {
  HostsFileSearch search(name);
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += piece) search.Take(text.substr(at, piece));
  return search.Finish();
}

TEST(HostsFileSearchTest, EveryLineThatGivesTheNameInAnyCase) {
  const std::string hosts =
      "127.0.0.1\tlocalhost\n"
      "# 192.0.2.9 box.test\n"
      "192.0.2.1 box.test box  # the first\n"
      "::1 localhost ip6-localhost\r\n"
      "192.0.2.2   other.test BOX\n"
      "box.test 192.0.2.3\n"
      "192.0.2.4 boxes.test\n"
      "\n"
      "   \n"
      "192.0.2.6 box#comment touching the name\n"
      "192.0.2.5 box";
  for (const std::size_t piece : {0U, 1U, 2U, 7U, 64U}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Addresses(hosts, "box", piece),
              (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.6", "192.0.2.5"}));
    EXPECT_EQ(Addresses(hosts, "Box.Test", piece), (std::vector<std::string>{"192.0.2.1"}));
    EXPECT_EQ(Addresses(hosts, "localhost", piece), (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(Addresses(hosts, "ip6-localhost", piece), (std::vector<std::string>{"::1"})) << "a CR LF line end";
    EXPECT_TRUE(Addresses(hosts, "192.0.2.1", piece).empty());
    EXPECT_TRUE(Addresses(hosts, "bo", piece).empty());
    EXPECT_TRUE(Addresses(hosts, "comment", piece).empty());
  }
  EXPECT_TRUE(Addresses("", "box", 0).empty());
}

// A file of many MiB, as blocking lists make it: the name on its last line
// is found as well as on its first.
TEST(HostsFileSearchTest, ALargeFileIsSearchedToItsEnd) {
  std::string hosts = "192.0.2.1 first.test\n";
  while (hosts.size() < (std::size_t{5} << 20)) hosts += "0.0.0.0 ads-" + std::to_string(hosts.size()) + ".test\n";
  hosts += "192.0.2.2 last.test";
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1} << 16}) {
    EXPECT_EQ(Addresses(hosts, "first.test", piece), (std::vector<std::string>{"192.0.2.1"}));
    EXPECT_EQ(Addresses(hosts, "last.test", piece), (std::vector<std::string>{"192.0.2.2"}));
  }
}

}  // namespace
}  // namespace digitrun::host
