#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace digitrun::e2e {

// A fresh directory under /tmp that anyone may use (mode 0777, so that a run
// as the unprivileged user can create files in it), removed with everything
// in it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes a file in the directory, replacing one that is there.
  void Write(std::string_view name, std::string_view bytes) const;
  // The bytes of a file in the directory; none when it cannot be read.
  [[nodiscard]] std::optional<std::string> Read(std::string_view name) const;
  // Whether anything (a file, a directory, a dangling link) has that name.
  [[nodiscard]] bool Has(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace digitrun::e2e
