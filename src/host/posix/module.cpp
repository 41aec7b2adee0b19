#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "../host.h"

extern "C" {
// Set by the linker at the first byte of the program's image.
extern const char __executable_start;
}

namespace digitrun::host {

namespace {

// The system marks a program file that was removed while it runs (an
// upgrade, say); the mark is not part of the name.
constexpr std::string_view kRemovedMark = " (deleted)";

// Whether the path ends with the mark and names no file, or another file than
// the running program: a program may also be named so.
bool MarkedRemoved(char* path, std::size_t length) {
  if (length >= 4096 || !std::string_view(path, length).ends_with(kRemovedMark)) return false;
  path[length] = '\0';
  struct stat named {};
  struct stat running {};
  return ::stat(path, &named) != 0 || ::stat("/proc/self/exe", &running) != 0 || named.st_dev != running.st_dev ||
         named.st_ino != running.st_ino;
}

}  // namespace

std::size_t ModuleFileName(char* into, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  std::size_t start = 0;
  std::size_t end = 0;
  if (length > 0) {
    end = static_cast<std::size_t>(length);
    if (MarkedRemoved(path, end)) end -= kRemovedMark.size();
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
