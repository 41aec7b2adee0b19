#pragma once

// The lines of /etc/hosts that give a name, taken from the file's bytes as
// they are read, piece by piece: a file of any size is read once, front to
// back, never held whole.

#include <string>
#include <string_view>
#include <vector>

namespace digitrun::host {

// Whether two host names are the same, ASCII letters in either case.
bool SameHostName(std::string_view a, std::string_view b);

class HostsFileSearch {
 public:
  explicit HostsFileSearch(std::string_view name) : name_(name) {}

  // The next bytes of the file.
  void Take(std::string_view bytes);

  // After the last bytes: the addresses, as written, of the lines that give
  // the name (their first name or an alias, in any case), in file order.
  std::vector<std::string> Finish();

 private:
  void Line(std::string_view line);

  std::string name_;
  std::string partial_;  // a line whose end has not come yet
  std::vector<std::string> addresses_;
};

}  // namespace digitrun::host
