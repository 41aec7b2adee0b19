#pragma once

// Builds the records of an X authority file, for tests: each is the family
// (two bytes, most significant first) and four counted fields, the address,
// the display number, the authorisation's name and its data, each a two-byte
// length (most significant first) and that many bytes.

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace digitrun::testing_support {

inline constexpr std::uint16_t kFamilyInternet = 0;
inline constexpr std::uint16_t kFamilyInternet6 = 6;
inline constexpr std::uint16_t kFamilyLocal = 256;
inline constexpr std::uint16_t kFamilyWild = 65535;

inline void AppendBigEndian16(std::string& into, std::uint16_t value) {
  into += static_cast<char>(value >> 8);
  into += static_cast<char>(value & 0xFF);
}

inline void AppendCounted(std::string& into, std::string_view field) {
  AppendBigEndian16(into, static_cast<std::uint16_t>(field.size()));
  into += field;
}

inline std::string AuthorityRecord(std::uint16_t family, std::string_view address, std::string_view number,
                                   std::string_view name, std::string_view data) {
  std::string record;
  AppendBigEndian16(record, family);
  AppendCounted(record, address);
  AppendCounted(record, number);
  AppendCounted(record, name);
  AppendCounted(record, data);
  return record;
}

inline std::string ThisHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace digitrun::testing_support
