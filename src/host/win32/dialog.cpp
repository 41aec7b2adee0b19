#include <windows.h>

#include <cstring>
#include <string>

#include "../../run_file_names.h"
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

// A file's identity: its volume's serial number and its index on it. A
// console or a pipe has none.
struct FileIdentity {
  ULONGLONG volume = 0;
  FILE_ID_128 index{};
};

bool IdentityOf(HANDLE file, FileIdentity& identity) {
  FILE_ID_INFO info{};
  if (::GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info) != 0) {
    identity = {info.VolumeSerialNumber, info.FileId};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION basic{};
  if (::GetFileInformationByHandle(file, &basic) == 0) return false;
  identity.volume = basic.dwVolumeSerialNumber;
  const ULONGLONG index = (ULONGLONG{basic.nFileIndexHigh} << 32) | basic.nFileIndexLow;
  std::memcpy(identity.index.Identifier, &index, sizeof index);
  return true;
}

// Whether the file is the one of that name. A handle that was given, not
// opened (standard error, under Wine), may not know its volume: the index
// alone decides then.
bool IsFileNamed(const FileIdentity& file, const char* name) {
  // No access asked and every sharing allowed: the look can neither fail for
  // another's open nor disturb it.
  const HANDLE named = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  FileIdentity identity;
  const bool known = IdentityOf(named, identity);
  ::CloseHandle(named);
  return known && (file.volume == identity.volume || file.volume == 0 || identity.volume == 0) &&
         std::memcmp(file.index.Identifier, identity.index.Identifier, sizeof identity.index.Identifier) == 0;
}

// Whether standard error holds one of the run's files, as "2>>out.txt" makes
// it: the report must never land in either, whichever step failed.
bool HoldsARunFile(HANDLE error) {
  FileIdentity file;
  if (!IdentityOf(error, file)) return false;
  return IsFileNamed(file, kInputName) || IsFileNamed(file, kOutputName);
}

void WriteAll(HANDLE error, std::string_view bytes) {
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
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE || HoldsARunFile(error)) return;  // none, or a run file
  WriteAll(error, title);
  WriteAll(error, "\r\n");
  WriteAll(error, text);
}

}  // namespace digitrun::host
