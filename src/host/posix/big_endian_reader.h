#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace digitrun::host {

// Reads a message of the network's byte order front to back: every number is
// two bytes, most significant first. Each call takes what it asks for, or,
// when the message runs out first, nothing and answers false.
class BigEndianReader {
 public:
  explicit BigEndianReader(std::string_view bytes) : rest_(bytes) {}

  [[nodiscard]] bool AtEnd() const { return rest_.empty(); }

  bool Number(std::uint16_t& value) {
    if (rest_.size() < 2) return false;
    value = static_cast<std::uint16_t>(static_cast<unsigned char>(rest_[0]) << 8 |
                                       static_cast<unsigned char>(rest_[1]));
    rest_.remove_prefix(2);
    return true;
  }

  bool Bytes(std::size_t size, std::string_view& bytes) {
    if (rest_.size() < size) return false;
    bytes = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return true;
  }

  // A field counted by the number before it.
  bool Field(std::string_view& field) {
    std::uint16_t length = 0;
    return Number(length) && Bytes(length, field);
  }

 private:
  std::string_view rest_;
};

}  // namespace digitrun::host
