#include <windows.h>

#include <string>

#include "../host.h"

namespace digitrun::host {

std::string ModuleFileName() {
  // Paths may be longer than MAX_PATH; grow until the whole name fits.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "digitrun.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) break;
    path.resize(path.size() * 2);
  }
  const std::size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? path : path.substr(backslash + 1);
}

std::uintptr_t ModuleLoadAddress() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr)); }

}  // namespace digitrun::host
