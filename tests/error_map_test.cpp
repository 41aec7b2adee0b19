/*
 * Checks a table of errno values against the Windows codes they must map to; several share one
 * code, as EACCES, EPERM and EISDIR share 5.
 */
#include "host/posix/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace digitrun::host {
namespace {

TEST(WindowsCodeFromErrnoTest, EachHostErrorGivesTheWindowsCode) {
  const std::pair<int, IoErrorCode> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5},     {EPERM, 5},
      {EISDIR, 5}, {EWOULDBLOCK, 32}, {EPIPE, 109}, {ENOSPC, 112}, {EDQUOT, 112}, {EIO, 1117},
      {ELOOP, 1921}, {EROFS, 19}, {ENAMETOOLONG, 206}, {EFBIG, 223}, {EXDEV, 31}};
  // The errno is printed because the loop gives no other hint of the failing row.
  for (const auto& [error, code] : cases) EXPECT_EQ(WindowsCodeFromErrno(error), code) << "errno " << error;
}

}  // namespace
}  // namespace digitrun::host
