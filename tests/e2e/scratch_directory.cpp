/*
 * Keeps a temporary directory for as long as its object lives and moves raw bytes in and out of
 * files there. An empty path_ means that creation failed, and the destructor then removes nothing.
 * Write records a test failure when it cannot finish, while Read answers none and leaves the
 * judgement to the caller.
 */
#include "scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace digitrun::e2e {

ScratchDirectory::ScratchDirectory() {
  std::string name = "/tmp/digitrun-e2e-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = name;
  // mkdtemp creates the directory with mode 0700; chmod, unlike a mode given at creation, is not
  // cut down by the umask.
  if (::chmod(name.c_str(), 0777) != 0) ADD_FAILURE() << "chmod " << name << ": " << std::strerror(errno);
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Entries left without permissions by a test must not keep it from going.
  std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
  // A directory is visited before the iterator descends into it, so the mode set here is what lets
  // it enter. Symbolic links are passed over, because permissions would follow them and change a
  // target outside.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the check below.
  file.close();
  if (!file) ADD_FAILURE() << "cannot write " << (path_ / name);
}

std::optional<std::string> ScratchDirectory::Read(std::string_view name) const {
  const int descriptor = ::open((path_ / name).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(descriptor, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  // Zero means the end was reached; a negative count means a read failed, as it does on a
  // directory, and the bytes gathered so far are dropped.
  if (got < 0) return std::nullopt;
  return bytes;
}

bool ScratchDirectory::Has(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::symlink_status(path_ / name, ignored).type() != std::filesystem::file_type::not_found;
}

}  // namespace digitrun::e2e
