// The file operations of a digitrun run and nothing else, to show what they
// cost on their own beside digitrun:
//   digitrun_bench_io_floor REFERENCE_OUT OUTPUT_NAME
// Run in a directory, it opens in.txt for reading and takes the same shared
// lock, creates or empties OUTPUT_NAME under the same exclusive lock, reads
// in.txt to its end in reads of the reader's buffer into a page-aligned
// buffer, and writes as many bytes as REFERENCE_OUT holds (digitrun's out.txt
// of the same input), in writes of the writer's buffer spread among the
// reads. The bytes written are all '0': nothing is measured. Any failed call
// ends it with status 1.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line_reader.h"
#include "result_writer.h"

namespace {

constexpr std::size_t kReadSize = digitrun::LineReader::kDefaultBufferSize;
constexpr std::size_t kWriteSize = digitrun::ResultWriter::kDefaultBufferSize;
constexpr std::size_t kPage = 4096;

[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

unsigned char* PageAligned(std::size_t size, const char* what) {
  void* memory = nullptr;
  const int error = posix_memalign(&memory, kPage, size);
  if (error != 0) {
    errno = error;
    Fail("allocating", what);
  }
  return static_cast<unsigned char*>(memory);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REFERENCE_OUT OUTPUT_NAME\n", argv[0]);
    return 2;
  }
  const char* reference = argv[1];
  const char* output = argv[2];

  struct stat referenceInfo {};
  if (stat(reference, &referenceInfo) != 0) Fail("reading the size of", reference);
  const std::size_t toWrite = static_cast<std::size_t>(referenceInfo.st_size);

  const int in = open("in.txt", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) Fail("opening", "in.txt");
  struct stat inInfo {};
  if (fstat(in, &inInfo) != 0) Fail("reading the status of", "in.txt");
  if (flock(in, LOCK_SH | LOCK_NB) != 0) Fail("locking", "in.txt");

  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (out < 0) Fail("creating", output);
  if (flock(out, LOCK_EX | LOCK_NB) != 0) Fail("locking", output);

  unsigned char* readBuffer = PageAligned(kReadSize, "the read buffer");
  unsigned char* writeBuffer = PageAligned(kWriteSize, "the write buffer");
  std::memset(writeBuffer, '0', kWriteSize);

  // Writes go out between the reads, as a run's do once its buffer fills:
  // after each read, whole buffers up to the share of the output that the
  // bytes read so far stand for; the rest at the end.
  const double outputPerInputByte =
      inInfo.st_size > 0 ? static_cast<double>(toWrite) / static_cast<double>(inInfo.st_size) : 0.0;
  std::size_t readSoFar = 0;
  std::size_t written = 0;
  bool atEnd = false;
  while (!atEnd) {
    const ssize_t got = read(in, readBuffer, kReadSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("reading", "in.txt");
    }
    readSoFar += static_cast<std::size_t>(got);
    atEnd = got == 0;
    std::size_t due = atEnd ? toWrite
                            : static_cast<std::size_t>(outputPerInputByte * static_cast<double>(readSoFar));
    if (due > toWrite) due = toWrite;
    while (due - written >= kWriteSize || (atEnd && written < due)) {
      const std::size_t left = due - written;
      const ssize_t put = write(out, writeBuffer, left < kWriteSize ? left : kWriteSize);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put == 0) errno = ENOSPC;
        Fail("writing", output);
      }
      written += static_cast<std::size_t>(put);
    }
  }

  if (close(out) != 0) Fail("closing", output);
  if (close(in) != 0) Fail("closing", "in.txt");
  std::free(writeBuffer);
  std::free(readBuffer);
  return 0;
}
