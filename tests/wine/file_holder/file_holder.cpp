// Holds a file open with a given access and share mode, as another Windows
// process would, until told to let go.
//
//   file_holder <file> <access> <share> <ready-flag> <release-flag>
//
// access and share are sets of the letters r and w ("-" for none). Once the
// file is open, <ready-flag> is created; the holder then waits until
// <release-flag> exists, at most two minutes, and exits. Exit status: 0
// released, 2 usage, 3 the open failed (its error code on standard error), 4
// no release in time.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool Letters(const char* text, const char* allowed) {
  if (std::strcmp(text, "-") == 0) return true;
  for (const char* c = text; *c != '\0'; ++c) {
    if (std::strchr(allowed, *c) == nullptr) return false;
  }
  return *text != '\0';
}

DWORD Access(const char* letters) {
  DWORD access = 0;
  if (std::strchr(letters, 'r') != nullptr) access |= GENERIC_READ;
  if (std::strchr(letters, 'w') != nullptr) access |= GENERIC_WRITE;
  return access;
}

DWORD Share(const char* letters) {
  DWORD share = 0;
  if (std::strchr(letters, 'r') != nullptr) share |= FILE_SHARE_READ;
  if (std::strchr(letters, 'w') != nullptr) share |= FILE_SHARE_WRITE;
  return share;
}

bool Exists(const char* name) { return ::GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || !Letters(argv[2], "rw") || !Letters(argv[3], "rw")) {
    std::fputs("usage: file_holder <file> <access> <share> <ready-flag> <release-flag>\n", stderr);
    return 2;
  }
  // Opens the file as it is, or creates it: the holder never empties it.
  const HANDLE held = ::CreateFileA(argv[1], Access(argv[2]), Share(argv[3]), nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "open failed: %lu\n", ::GetLastError());
    return 3;
  }
  const HANDLE ready = ::CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 3;
  ::CloseHandle(ready);
  for (int waited = 0; waited < 120000; waited += 20) {
    if (Exists(argv[5])) {
      ::CloseHandle(held);
      return 0;
    }
    ::Sleep(20);
  }
  return 4;
}
