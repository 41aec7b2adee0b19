/*
 * Loads a whole file into a string, checking type and size on the open descriptor, so both belong
 * to the file being read.
 */
#include "small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace digitrun::host {

std::string ReadSmallFile(const char* path, std::size_t limit) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once.
  const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return {};
  std::string bytes;
  struct stat status {};
  if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<std::size_t>(status.st_size) <= limit) {
    // One byte more than the size shows a file that has grown since.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t part = ::read(file, bytes.data() + got, bytes.size() - got);
      if (part <= 0) {
        // A failed read discards the part already read.
        bytes.resize(part == 0 ? got : 0);
        break;
      }
      got += static_cast<std::size_t>(part);
      if (got > limit) {
        bytes.clear();
        break;
      }
      // A full buffer would make the next read ask for zero bytes and look like the end.
      if (got == bytes.size()) bytes.resize(limit + 1);
    }
  }
  ::close(file);
  return bytes;
}

}  // namespace digitrun::host
