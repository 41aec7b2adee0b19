#include <windows.h>

#include <string>

#include "../host.h"

namespace digitrun::host {

namespace {

constexpr std::size_t kLongestText = 4096;

// The box needs NUL-terminated texts; a fixed buffer needs no memory, which
// may be what ran out.
void CopyTerminated(std::string_view text, char (&into)[kLongestText]) {
  const std::size_t length = text.size() < kLongestText ? text.size() : kLongestText - 1;
  text.copy(into, length);
  into[length] = '\0';
}

void WriteToStandardError(std::string_view bytes) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;  // the process has none
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() < 65536 ? static_cast<DWORD>(bytes.size()) : 65536;
    DWORD put = 0;
    if (!::WriteFile(error, bytes.data(), chunk, &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

}  // namespace

void ShowFailureReport(std::string_view title, std::string_view text) noexcept {
  static char titleText[kLongestText];
  static char bodyText[kLongestText];
  CopyTerminated(title, titleText);
  CopyTerminated(text, bodyText);
  // Anything but OK means the box could not be shown: no desktop to show it on.
  if (::MessageBoxA(nullptr, bodyText, titleText, MB_OK | MB_ICONERROR | MB_TASKMODAL) == IDOK) return;
  WriteToStandardError(title);
  WriteToStandardError("\r\n");
  WriteToStandardError(text);
}

}  // namespace digitrun::host
