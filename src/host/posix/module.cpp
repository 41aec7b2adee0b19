#include <unistd.h>

#include <array>
#include <string>

#include "../host.h"

extern "C" {
// Set by the linker at the first byte of the program's image.
extern const char __executable_start;
}

namespace digitrun::host {

std::string ModuleFileName() {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "digitrun";
  const std::string full(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::uintptr_t ModuleLoadAddress() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }

}  // namespace digitrun::host
