#pragma once

// What the name lookup of an X display's host reads from the system's files:
// /etc/hosts, and the name servers and search domains of /etc/resolv.conf.

#include <string>
#include <string_view>
#include <vector>

namespace digitrun::host {

// The lines of /etc/resolv.conf that the lookup uses.
struct ResolverConfig {
  // The numeric addresses of the "nameserver" lines, at most three, in order.
  std::vector<std::string> servers;
  // The last "search" or "domain" line's domains, at most six.
  std::vector<std::string> search;
  // "options ndots:n": a name with at least this many dots is tried as it
  // stands before the search domains.
  int ndots = 1;
};

ResolverConfig ParseResolverConfig(std::string_view text);

// The addresses, as written, of the lines of a hosts file that give the name
// (its first name or an alias, in any case), in file order.
std::vector<std::string> HostsFileAddresses(std::string_view text, std::string_view name);

// The names to ask the name servers for, in order: a name ending with a dot
// as it stands only; else the name with each search domain, before or after
// the name alone as it has fewer dots than ndots or not.
std::vector<std::string> CandidateNames(std::string_view name, const ResolverConfig& config);

}  // namespace digitrun::host
