#pragma once

#include <cstddef>
#include <string>

namespace digitrun::host {

// The bytes of a small regular file that the failure report reads (the X
// authority file, /etc/hosts, /etc/resolv.conf). Empty when there is none,
// it is no regular file, it cannot be read, or it is larger than limit. Never
// blocks: a FIFO in its place cannot hold up the report.
std::string ReadSmallFile(const char* path, std::size_t limit);

}  // namespace digitrun::host
