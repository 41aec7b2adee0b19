/*
 * Turns the text of a resolver configuration and of a hosts file into settings, addresses and the
 * names to query. Both parsers pass their text to one line walker, which splits each line into
 * words and calls a visitor. The words are views into the caller's text, so the visitors copy what
 * they keep into strings. The parsed ndots and search list then decide which candidate names are
 * made and in what order.
 */
#include "resolver_config.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace digitrun::host {

namespace {

constexpr std::size_t kMaxServers = 3;
constexpr std::size_t kMaxSearch = 6;
constexpr int kMaxNdots = 15;

constexpr std::string_view kBlank = " \t\r";

// The whitespace-separated words of one line, up to a comment.
std::vector<std::string_view> Words(std::string_view line, std::string_view comments) {
  // Without a comment mark the position is npos and substr keeps the whole line; a mark inside a
  // word cuts it there, "a#b" giving "a".
  line = line.substr(0, line.find_first_of(comments));
  std::vector<std::string_view> words;
  for (;;) {
    const std::size_t start = line.find_first_not_of(kBlank);
    if (start == std::string_view::npos) break;
    // The last word may have no blank after it; npos then becomes the line's size, which
    // remove_prefix needs to stay in range.
    const std::size_t end = std::min(line.find_first_of(kBlank, start), line.size());
    words.push_back(line.substr(start, end - start));
    line.remove_prefix(end);
  }
  return words;
}

template <typename Visit>
void ForEachLine(std::string_view text, std::string_view comments, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::vector<std::string_view> words = Words(text.substr(0, end), comments);
    // Visitors rely on this: they use words[0] and words.begin() + 1 without a check.
    if (!words.empty()) visit(words);
    // A last line without a newline has end equal to the size, so stepping over the newline must
    // be clamped.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&lower](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

ResolverConfig ParseResolverConfig(std::string_view text) {
  ResolverConfig config;
  ForEachLine(text, "#;", [&config](const std::vector<std::string_view>& words) {
    const std::string_view keyword = words[0];
    // A line past the third server matches no later branch either, so it is dropped.
    if (keyword == "nameserver" && words.size() > 1 && config.servers.size() < kMaxServers) {
      config.servers.emplace_back(words[1]);
    } else if (keyword == "search" || keyword == "domain") {
      // Each such line replaces the list, so a keyword standing alone leaves it empty.
      config.search.clear();
      for (std::size_t i = 1; i < words.size() && config.search.size() < kMaxSearch; ++i) {
        config.search.emplace_back(words[i]);
      }
    } else if (keyword == "options") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        constexpr std::string_view kNdots = "ndots:";
        const std::string_view option = words[i];
        if (option.substr(0, kNdots.size()) != kNdots) continue;
        const std::string_view digits = option.substr(kNdots.size());
        // Two digits at most keep stoi from throwing: "ndots:99" becomes 15, while "ndots:100" is
        // skipped and leaves the earlier value.
        if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
          continue;
        }
        config.ndots = std::min(std::stoi(std::string(digits)), kMaxNdots);
      }
    }
  });
  return config;
}

std::vector<std::string> HostsFileAddresses(std::string_view text, std::string_view name) {
  std::vector<std::string> addresses;
  ForEachLine(text, "#", [&addresses, name](const std::vector<std::string_view>& words) {
    // The first word is the address, never a name; a line holding nothing else gives an empty
    // range and no match.
    if (std::any_of(words.begin() + 1, words.end(), [name](std::string_view word) { return SameName(word, name); })) {
      addresses.emplace_back(words[0]);
    }
  });
  return addresses;
}

std::vector<std::string> CandidateNames(std::string_view name, const ResolverConfig& config) {
  if (name.empty()) return {};
  if (name.back() == '.') return {std::string(name.substr(0, name.size() - 1))};
  std::vector<std::string> names;
  // With ndots 1, "a.b" is tried alone first and "a" alone last.
  const bool asItStandsFirst = std::count(name.begin(), name.end(), '.') >= config.ndots;
  if (asItStandsFirst) names.emplace_back(name);
  for (const std::string& domain : config.search) {
    if (domain.empty() || domain == ".") continue;
    // "example.org." and "example.org" give the same candidate, without a trailing dot.
    names.push_back(std::string(name) + "." + (domain.back() == '.' ? domain.substr(0, domain.size() - 1) : domain));
  }
  if (!asItStandsFirst) names.emplace_back(name);
  return names;
}

}  // namespace digitrun::host
