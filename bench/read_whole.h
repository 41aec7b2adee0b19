#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace digitrun::bench {

// A file's bytes, whole; a file that cannot be read ends the program with status 2.
inline std::string ReadWhole(const char* path) {
  std::FILE* const in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::perror(path);
    std::exit(2);
  }
  std::string bytes;
  char chunk[1 << 16];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, in)) != 0;) bytes.append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  return bytes;
}

}  // namespace digitrun::bench
