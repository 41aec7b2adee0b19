// The far parts of a buffer, measured by three workers while the near part is
// measured here, against the plain model: results in order across parts and
// small gives, a byte 26 in any part, lines too long to part at, and buffers
// too small to part.

#include "far_parts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_model.h"
#include "result_writer.h"

namespace digitrun {
namespace {

struct Measured {
  std::string output;
  bool parted = false;
};

Measured MeasureInParts(FarParts& far, const std::string& bytes) {
  const auto* const data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t nearEnd = far.Start(data, bytes.size());
  Measured measured{"", far.Started()};
  std::vector<std::uint8_t> out(bytes.size() + 1024);
  scan::LineScanState line;
  std::size_t taken = 0;
  std::size_t written = 0;
  bool endOfData = false;
  while (taken < nearEnd && !endOfData) {
    const scan::ScanOutcome outcome =
        scan::ScanLines(data + taken, nearEnd - taken, line, out.data() + written, out.size() - written);
    taken += outcome.consumed;
    written += outcome.written;
    endOfData = outcome.endOfData;
  }
  if (endOfData) {
    far.Drop();
  } else if (far.Started()) {
    far.Wait();
    const FarParts::Taken farTaken = far.Take();
    while (far.Left() > 0) written += far.Give(out.data() + written, 777);
    line = farTaken.line;
  }
  if (line.lineOpen) written += FormatDecimal(std::max(line.longestRun, line.currentRun), out.data() + written);
  measured.output.assign(reinterpret_cast<const char*>(out.data()), written);
  return measured;
}

std::string Lines(unsigned seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    std::string line(random() % 90, 'w');
    for (char& c : line) c = "0123456789ab\r"[random() % 13];
    bytes += line + (random() % 4 == 0 ? "\r\n" : "\n");
  }
  return bytes;
}

TEST(FarPartsTest, MeasuresLikeTheModelWhateverStopsTheParts) {
  const std::string text = Lines(91, 3 << 20);
  std::string ended = text;
  ended[text.size() / 2 + 100] = '\x1A';  // in a far part, with one after it
  std::string nearEnded = text;
  nearEnded[1000] = '\x1A';
  // Lines of 200 KiB across every even point but the middle one: fewer parts.
  std::string longLines = text;
  for (const std::size_t at : {text.size() / 4, text.size() * 3 / 4}) longLines.replace(at - 1000, 200000, 200000, '5');
  struct Case {
    const char* what;
    std::string bytes;
    bool parted;
  };
  const Case cases[] = {{"text", text, true},
                        {"a byte 26 in a far part", ended, true},
                        {"a byte 26 in the near part", nearEnded, true},
                        {"long lines at the even points", longLines, true},
                        {"too small to part", text.substr(0, 1000000), false},
                        {"one long line", std::string(3 << 20, '8'), false}};
  FarParts far(3);
  for (const Case& c : cases) {
    const Measured measured = MeasureInParts(far, c.bytes);
    EXPECT_EQ(measured.parted, c.parted) << c.what;
    EXPECT_EQ(measured.output, testing::ReferenceOutput(c.bytes)) << c.what;
  }
}

}  // namespace
}  // namespace digitrun
