#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "../host.h"
#include "module.h"

extern "C" {
// Set by the linker at the first byte of the program's image.
extern const char __executable_start;
}

namespace digitrun::host {

namespace {

// The system marks a program file that was removed while it runs (an
// upgrade, say); the mark is not part of the name.
constexpr std::string_view kRemovedMark = " (deleted)";

const char* invocationName = nullptr;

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

void NoteInvocationName(const char* argument0) { invocationName = argument0; }

// The program file as the system has it in /proc; without /proc, the path the
// kernel recorded at exec; without that, the name the program was started
// under.
std::size_t ModuleFileName(char* into, std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  std::string_view full;
  if (length > 0) {
    auto end = static_cast<std::size_t>(length);
    if (MarkedRemoved(path, end)) end -= kRemovedMark.size();
    full = std::string_view(path, end);
  } else if (const unsigned long recorded = ::getauxval(AT_EXECFN); recorded != 0) {
    // The system hands the text's address over as a number.
    full = reinterpret_cast<const char*>(recorded);  // NOLINT(performance-no-int-to-ptr)
  } else if (invocationName != nullptr) {
    full = invocationName;
  }
  const std::size_t slash = full.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
  const std::size_t count = name.size() < capacity - 1 ? name.size() : capacity - 1;
  std::memcpy(into, name.data(), count);
  into[count] = '\0';
  return count;
}

std::uintptr_t ModuleLoadAddress() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }

}  // namespace digitrun::host
