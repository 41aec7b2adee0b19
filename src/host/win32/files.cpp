#include <windows.h>

#include <limits>

#include "../host.h"

namespace digitrun::host {

namespace {

HANDLE Handle(File file) { return reinterpret_cast<HANDLE>(file.handle); }

IoErrorCode Open(const char* name, DWORD access, DWORD creation, File& file) {
  // Others may read the file while it is open here, but never write it.
  const HANDLE handle = ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, creation,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  return kNoError;
}

// One call moves at most what a DWORD can count.
DWORD Chunk(std::size_t count) {
  constexpr std::size_t kLargest = std::numeric_limits<DWORD>::max();
  return static_cast<DWORD>(count < kLargest ? count : kLargest);
}

}  // namespace

IoErrorCode OpenForReading(const char* name, File& file) {
  return Open(name, GENERIC_READ, OPEN_EXISTING, file);
}

IoErrorCode CreateForWriting(const char* name, File& file) {
  // A refused share mode fails the open before the file is emptied.
  return Open(name, GENERIC_WRITE, CREATE_ALWAYS, file);
}

IoErrorCode Read(File file, std::uint8_t* into, std::size_t capacity, std::size_t& count) {
  DWORD got = 0;
  if (::ReadFile(Handle(file), into, Chunk(capacity), &got, nullptr)) {
    count = got;
    return kNoError;
  }
  count = 0;
  // ERROR_BROKEN_PIPE too, which the reader takes as the end of the input.
  return ::GetLastError();
}

IoErrorCode Write(File file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD chunk = Chunk(count);
    if (!::WriteFile(Handle(file), bytes, chunk, &put, nullptr)) return ::GetLastError();
    // Accepted, yet not all taken: the run-time's "Disk full", not a code of
    // the system, which gave none.
    if (put < chunk) return kRuntimeDiskFull;
    bytes += put;
    count -= put;
  }
  return kNoError;
}

IoErrorCode Close(File& file) {
  const HANDLE handle = Handle(file);
  file.handle = -1;
  if (!::CloseHandle(handle)) return ::GetLastError();
  return kNoError;
}

}  // namespace digitrun::host
