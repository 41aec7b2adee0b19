#include "dns_message.h"

#include <cstddef>

#include "big_endian_reader.h"

namespace digitrun::host {

namespace {

constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kRecursionDesired = 0x0100;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;

void AppendBigEndian16(std::string& into, std::uint16_t value) {
  into += static_cast<char>(value >> 8);
  into += static_cast<char>(value & 0xFF);
}

// A name: labels up to an empty one, or up to a pointer to an earlier name.
bool SkipName(BigEndianReader& reader) {
  for (;;) {
    std::string_view first;
    if (!reader.Bytes(1, first)) return false;
    const unsigned length = static_cast<unsigned char>(first[0]);
    if ((length & 0xC0) == 0xC0) return reader.Skip(1);  // the pointer's second byte
    if ((length & 0xC0) != 0) return false;
    if (length == 0) return true;
    if (!reader.Skip(length)) return false;
  }
}

}  // namespace

std::string DnsQuery(std::uint16_t id, std::string_view name, std::uint16_t type) {
  if (name.empty() || name.size() > kMaxName) return {};
  std::string query;
  AppendBigEndian16(query, id);
  AppendBigEndian16(query, kRecursionDesired);
  AppendBigEndian16(query, 1);  // one question, no records
  query.append(6, '\0');
  for (;;) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > kMaxLabel) return {};
    query += static_cast<char>(label.size());
    query += label;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  query += '\0';
  AppendBigEndian16(query, type);
  AppendBigEndian16(query, kClassIn);
  return query;
}

std::optional<std::vector<std::string>> DnsReplyAddresses(std::string_view message, std::uint16_t id,
                                                          std::uint16_t type) {
  BigEndianReader reader(message);
  std::uint16_t replyId = 0;
  std::uint16_t flags = 0;
  std::uint16_t questions = 0;
  std::uint16_t answers = 0;
  if (!reader.Number(replyId) || !reader.Number(flags) || replyId != id || (flags & 0x8000) == 0) {
    return std::nullopt;
  }
  std::uint16_t questionType = 0;
  std::uint16_t questionClass = 0;
  if (!reader.Number(questions) || !reader.Number(answers) || !reader.Skip(4) || questions != 1 ||
      !SkipName(reader) || !reader.Number(questionType) || !reader.Number(questionClass)) {
    return std::vector<std::string>{};
  }
  // Another question under our id is no reply to ours.
  if (questionType != type || questionClass != kClassIn) return std::nullopt;
  std::vector<std::string> addresses;
  // Any answer but "no error" holds no address; so does a cut one.
  if ((flags & 0x000F) != 0 || (flags & 0x0200) != 0) return addresses;
  const std::size_t size = type == kDnsTypeA ? 4 : 16;
  for (std::uint16_t i = 0; i < answers; ++i) {
    std::uint16_t recordType = 0;
    std::uint16_t recordClass = 0;
    std::uint16_t length = 0;
    std::string_view data;
    // Records before the cut of a malformed reply are kept.
    if (!SkipName(reader) || !reader.Number(recordType) || !reader.Number(recordClass) || !reader.Skip(4) ||
        !reader.Number(length) || !reader.Bytes(length, data)) {
      break;
    }
    // A CNAME's target comes as further records of the answer.
    if (recordType == type && recordClass == kClassIn && length == size) addresses.emplace_back(data);
  }
  return addresses;
}

}  // namespace digitrun::host
