#include "error_map.h"

#include <cerrno>

namespace digitrun::host {

namespace {

struct Mapping {
  int error;
  IoErrorCode code;
};

// errno                       Windows system error code
constexpr Mapping kMappings[] = {
    {ENOENT, 2},         // ERROR_FILE_NOT_FOUND
    {ENOTDIR, 3},        // ERROR_PATH_NOT_FOUND: a path part is no directory
    {EMFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES, system-wide
    {EACCES, 5},         // ERROR_ACCESS_DENIED
    {EPERM, 5},          // ERROR_ACCESS_DENIED
    {EISDIR, 5},         // ERROR_ACCESS_DENIED: a directory in place of a file
    {EBADF, 6},          // ERROR_INVALID_HANDLE
    {ENOMEM, 8},         // ERROR_NOT_ENOUGH_MEMORY
    {EROFS, 19},         // ERROR_WRITE_PROTECT
    {EWOULDBLOCK, 32},   // ERROR_SHARING_VIOLATION: the lock is held elsewhere
    {ETXTBSY, 32},       // ERROR_SHARING_VIOLATION
    {EINVAL, 87},        // ERROR_INVALID_PARAMETER
    {EPIPE, 109},        // ERROR_BROKEN_PIPE
    {ENOSPC, 112},       // ERROR_DISK_FULL
    {EDQUOT, 112},       // ERROR_DISK_FULL: quota used up
    {ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
    {EFBIG, 223},        // ERROR_FILE_TOO_LARGE
    {EIO, 1117},         // ERROR_IO_DEVICE
    {ELOOP, 1921},       // ERROR_CANT_RESOLVE_FILENAME: a symbolic link loop
};

constexpr IoErrorCode kGeneralFailure = 31;  // ERROR_GEN_FAILURE

}  // namespace

IoErrorCode WindowsCodeFromErrno(int error) {
  for (const Mapping& mapping : kMappings) {
    if (mapping.error == error) return mapping.code;
  }
  return kGeneralFailure;
}

}  // namespace digitrun::host
