#include <unistd.h>

#include <cstring>

#include "../host.h"

extern "C" {
// Set by the linker at the first byte of the program's image.
extern const char __executable_start;
}

namespace digitrun::host {

std::size_t ModuleFileName(char* into, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  std::size_t start = 0;
  std::size_t end = 0;
  if (length > 0) {
    end = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < end; ++i) {
      if (path[i] == '/') start = i + 1;
    }
  }
  const std::size_t count = end - start < capacity - 1 ? end - start : capacity - 1;
  std::memcpy(into, path + start, count);
  into[count] = '\0';
  return count;
}

std::uintptr_t ModuleLoadAddress() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }

}  // namespace digitrun::host
