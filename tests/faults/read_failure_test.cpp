// A read of "in.txt" that fails part way: the run stops with the read's code,
// and "out.txt" holds results of finished lines only.

#include <string>

#include "fault_support.h"
#include "line_reader.h"
#include "reference_model.h"
#include "result_writer.h"

namespace digitrun::faults {
namespace {

TEST(ReadFailureTest, AFailedReadStopsTheRunAndOnlyFinishedLinesAreWritten) {
  constexpr std::size_t kRead = LineReader::kDefaultBufferSize;
  ScratchDirectory scratch;
  const std::string input = MakeInput(16 << 20, 21, 24);
  ASSERT_GT(input.size(), 2 * kRead + 2);
  // The later limits leave more results than the writer holds.
  ASSERT_GT(testing::ReferenceOutput(input.substr(0, 14000001)).size(), ResultWriter::kDefaultBufferSize);
  WriteFile(scratch / "in.txt", input);
  const std::size_t crlf = input.find("\r\n", 300000);
  const std::size_t lf = input.find('\n', 700000);
  // Where the served bytes stop: at once, inside a CR LF, just after an LF,
  // around the end of the first and of the second read, and at the read that
  // would find the end.
  const std::size_t limits[] = {0,         1,        crlf + 1,     lf + 1,           kRead - 1, kRead, kRead + 1,
                                2 * kRead, 1500001,  14000001,     input.size() - 1, input.size()};
  for (const std::size_t limit : limits) {
    const RunResult outcome =
        RunDigitrun({.directory = scratch.Path(),
                     .environment = ShimEnvironment({{"DIGITRUN_FAULT_READ_LIMIT", std::to_string(limit)}})});
    EXPECT_TRUE(EndedWithReport(outcome, "EInOutError", "I/O error 1117.")) << "limit " << limit;
    const std::string seen = input.substr(0, limit);
    const std::string finished = testing::ReferenceOutput(seen.substr(0, seen.rfind('\n') + 1));
    const std::string out = ReadFile(scratch / "out.txt").value_or("<missing>");
    EXPECT_TRUE(StartsWith(finished, out)) << "limit " << limit << ": more than the finished lines";
    // Results that did not fit in the writer's buffer were written before the failure.
    if (finished.size() > ResultWriter::kDefaultBufferSize) {
      EXPECT_GT(out.size(), 0U) << "limit " << limit;
    }
  }
}

}  // namespace
}  // namespace digitrun::faults
