#include <windows.h>

#include <cstring>

#include "../host.h"

namespace digitrun::host {

std::size_t ModuleFileName(char* into, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  // The longest path Windows knows; static, as a report may need it with no
  // memory left.
  static char path[32768];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::size_t start = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (path[i] == '\\') start = i + 1;
  }
  const std::size_t count = length - start < capacity - 1 ? length - start : capacity - 1;
  std::memcpy(into, path + start, count);
  into[count] = '\0';
  return count;
}

std::uintptr_t ModuleLoadAddress() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr)); }

}  // namespace digitrun::host
