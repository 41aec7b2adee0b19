#include "host/posix/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace digitrun::host {
namespace {

// Every row of the table that the README and the manual page give.
TEST(WindowsCodeFromErrnoTest, EachHostErrorGivesTheWindowsCode) {
  const std::pair<int, IoErrorCode> cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},       {EMFILE, 4},   {ENFILE, 4},    {EACCES, 5},
      {EPERM, 5},    {EISDIR, 5},        {EBADF, 6},    {ENOMEM, 8},    {EROFS, 19},
      {EWOULDBLOCK, 32}, {ETXTBSY, 32},  {EINVAL, 87},  {EPIPE, 109},   {ENOSPC, 112},
      {EDQUOT, 112}, {ENAMETOOLONG, 206}, {EFBIG, 223}, {EIO, 1117},    {ELOOP, 1921},
      {EXDEV, 31},  // any other: general failure
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(WindowsCodeFromErrno(error), code) << "errno " << error;
}

}  // namespace
}  // namespace digitrun::host
