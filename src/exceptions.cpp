/*
 * Gives each I/O error code the wording it is reported with, and builds the file-operation
 * exception from the two.
 */
#include "exceptions.h"

namespace digitrun {

std::string InOutErrorMessage(IoErrorCode code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kReadBeyondEnd: return "Read beyond end of file";
    case kRuntimeDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    // A code with no wording here still shows its number, so such failures stay distinguishable.
    default: return "I/O error " + std::to_string(code);
  }
}

EInOutError::EInOutError(IoErrorCode code, std::uintptr_t raisedAt)
    : Exception(InOutErrorMessage(code), raisedAt), code_(code) {}

}  // namespace digitrun
