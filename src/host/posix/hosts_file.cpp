#include "hosts_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace digitrun::host {

bool SameHostName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&lower](char x, char y) { return lower(x) == lower(y); });
}

namespace {

constexpr std::string_view kBlank = " \t\r";

// The next whitespace-separated word, taken off the front of the text.
std::string_view NextWord(std::string_view& text) {
  const std::size_t start = std::min(text.find_first_not_of(kBlank), text.size());
  const std::size_t end = std::min(text.find_first_of(kBlank, start), text.size());
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

}  // namespace

void HostsFileSearch::Take(std::string_view bytes) {
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    if (partial_.empty()) {
      Line(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  partial_.append(bytes);
}

std::vector<std::string> HostsFileSearch::Finish() {
  Line(partial_);  // a last line without its line feed
  partial_.clear();
  return std::move(addresses_);
}

void HostsFileSearch::Line(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const std::string_view address = NextWord(line);
  if (address.empty()) return;
  for (std::string_view name = NextWord(line); !name.empty(); name = NextWord(line)) {
    if (SameHostName(name, name_)) {
      addresses_.emplace_back(address);
      return;
    }
  }
}

}  // namespace digitrun::host
