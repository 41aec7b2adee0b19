#pragma once

// The two DNS messages of an address lookup over UDP: the query for one
// name and record type, and the reply's addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace digitrun::host {

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeAaaa = 28;

// A recursive query for the name's records of the type, class IN; empty
// when the name cannot be written as one (an empty label, a label longer
// than 63 bytes, a name longer than 253).
std::string DnsQuery(std::uint16_t id, std::string_view name, std::uint16_t type);

// The addresses that a reply to the query of this id and type gives: each
// the address's bytes, 4 for A, 16 for AAAA, possibly none (no such name,
// a server failure, a malformed reply). No value when the message is not a
// reply to that query.
std::optional<std::vector<std::string>> DnsReplyAddresses(std::string_view message, std::uint16_t id,
                                                          std::uint16_t type);

}  // namespace digitrun::host
