// The DNS query the display probe sends for a host name, and the addresses
// it takes from a reply: only from the reply to that query, only records of
// the type asked for.

#include "host/posix/dns_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace digitrun::host {
namespace {

using namespace std::string_literals;

TEST(DnsQueryTest, TheNameIsWrittenAsLabelsAfterTheHeader) {
  // After the id come flags 0x0100, which ask for recursion, a count of one question and three
  // zero counts. The literal is split because a hex escape takes in every hex digit after it:
  // \x01a would be the single byte 0x1A. The s suffix keeps the zero bytes, where a plain C string
  // would end.
  EXPECT_EQ(DnsQuery(0x1234, "a.bc", kDnsTypeA),
            "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
            "\x01"
            "a\x02"
            "bc\x00\x00\x01\x00\x01"s);
  EXPECT_EQ(DnsQuery(0xFFFF, "x", kDnsTypeAaaa), "\xFF\xFF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01x\x00\x00\x1C\x00\x01"s);
  const std::string label63(63, 'a');
  // The longest name taken: 3 * 63 + 3 dots + 61 = 253 characters. As labels it is 3 * 64 + 62 + 1
  // = 255 bytes, with the length bytes and the closing zero.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  EXPECT_EQ(DnsQuery(1, label63, kDnsTypeA).size(), 12U + 1 + 63 + 1 + 4);
  EXPECT_EQ(DnsQuery(1, name253, kDnsTypeA).size(), 12U + 255 + 4);
  // A refused name gives an empty query. In the last one the labels are all short enough, the
  // final one being 62 long, and only the total of 254 is too much.
  for (const std::string& bad : {""s, "a..b"s, ".a"s, "a."s, std::string(64, 'a'), name253 + "b"}) {
    EXPECT_EQ(DnsQuery(1, bad, kDnsTypeA), "") << bad;
  }
}

constexpr std::uint16_t kId = 0xBEEF;
const std::string kV4 = "\x7F\x00\x00\x01"s;
const std::string kV6 = "\x20\x01\x0D\xB8\0\0\0\0\0\0\0\0\0\0\0\x07"s;

// High byte first, as DNS sends numbers: 0xBEEF gives BE EF.
std::string Number(std::uint16_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// A record under a pointer to the question's name, class IN unless told.
std::string Record(std::uint16_t type, const std::string& data, std::uint16_t recordClass = 1) {
  // 0xC00C is a pointer, marked by its two top bits, to offset 12, where the question's name
  // starts after the header. Twelve bytes precede the data, so the case that keeps 13 has one byte
  // of a four-byte address.
  return "\xC0\x0C"s + Number(type) + Number(recordClass) + "\x00\x00\x0E\x10"s +
         Number(static_cast<std::uint16_t>(data.size())) + data;
}

// The reply to DnsQuery(kId, "host.test", type): its question, then the records.
std::string Reply(std::uint16_t type, const std::vector<std::string>& records, std::uint16_t flags = 0x8180,
                  std::uint16_t id = kId, std::uint16_t questionType = 0) {
  std::string reply = Number(id) + Number(flags) + Number(1) + Number(static_cast<std::uint16_t>(records.size())) +
                      Number(0) + Number(0) + "\x04host\x04test\x00"s + Number(questionType != 0 ? questionType : type) +
                      Number(1);
  // The header counts a record even when it was passed in cut short.
  for (const std::string& record : records) reply += record;
  return reply;
}

TEST(DnsReplyAddressesTest, TheAddressesOfTheTypeAskedForInTheReplyToTheQuery) {
  const std::string cname = Record(5, "\x05other\x04test\x00"s);
  // In the flags, 0x8000 marks a reply, 0x0200 a truncated one, and the low four bits hold the
  // error: 3 for no such name, 2 for a server failure. These replies carry a good address that
  // must still be ignored. The question cut at 20 bytes ends inside "test", after a whole header,
  // so it gives an empty list and not nullopt.
  const struct {
    const char* name;
    std::string message;
    std::uint16_t type;
    std::optional<std::vector<std::string>> addresses;  // none: not a reply to the query
  } cases[] = {
      {"one IPv4 address", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}), kDnsTypeA, {{kV4}}},
      {"two, in their order", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4), Record(kDnsTypeA, "\x0A\0\0\x02"s)}),
       kDnsTypeA, {{kV4, "\x0A\0\0\x02"s}}},
      {"one IPv6 address", Reply(kDnsTypeAaaa, {Record(kDnsTypeAaaa, kV6)}), kDnsTypeAaaa, {{kV6}}},
      {"an alias, then the address", Reply(kDnsTypeA, {cname, Record(kDnsTypeA, kV4)}), kDnsTypeA, {{kV4}}},
      {"a name written out in a record", Reply(kDnsTypeA, {"\x04host\x04test\x00"s + Record(kDnsTypeA, kV4).substr(2)}),
       kDnsTypeA, {{kV4}}},
      {"no records", Reply(kDnsTypeA, {}), kDnsTypeA, {{}}},
      {"no such name", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}, 0x8183), kDnsTypeA, {{}}},
      {"a server failure", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}, 0x8182), kDnsTypeA, {{}}},
      {"a truncated reply", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}, 0x8380), kDnsTypeA, {{}}},
      {"a record of another type", Reply(kDnsTypeA, {Record(kDnsTypeAaaa, kV6)}), kDnsTypeA, {{}}},
      {"an IPv4 record of the wrong length", Reply(kDnsTypeA, {Record(kDnsTypeA, kV6)}), kDnsTypeA, {{}}},
      {"a record of another class", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4, 3)}), kDnsTypeA, {{}}},
      {"a record cut short, after a whole one",
       Reply(kDnsTypeA, {Record(kDnsTypeA, kV4), Record(kDnsTypeA, "\x0A\0\0\x02"s).substr(0, 13)}), kDnsTypeA,
       {{kV4}}},
      {"a label of the reserved kind", Reply(kDnsTypeA, {std::string(1, '\x40') + Record(kDnsTypeA, kV4)}), kDnsTypeA, {{}}},
      {"a question cut short", Reply(kDnsTypeA, {}).substr(0, 20), kDnsTypeA, {{}}},
      {"another id", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}, 0x8180, kId + 1), kDnsTypeA, std::nullopt},
      {"a query, not a reply", Reply(kDnsTypeA, {Record(kDnsTypeA, kV4)}, 0x0100), kDnsTypeA, std::nullopt},
      {"the reply to the other type's query", Reply(kDnsTypeAaaa, {Record(kDnsTypeAaaa, kV6)}), kDnsTypeA,
       std::nullopt},
      {"a header cut short", Reply(kDnsTypeA, {}).substr(0, 3), kDnsTypeA, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty list and nullopt compare unequal, so the two outcomes cannot stand in for each
    // other.
    EXPECT_EQ(DnsReplyAddresses(c.message, kId, c.type), c.addresses);
  }
}

}  // namespace
}  // namespace digitrun::host
