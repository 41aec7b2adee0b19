// Inputs built to drive each way through the vector kernels: the loops of
// tiny, short and nested runs and their hand-overs, the long-line loop, CRs
// between digits, the general path and the padded last block. Each is
// checked for every kernel against the scalar one, at every offset from a
// 64-byte boundary, in one read and split in two, with ample room and with
// the least. The inputs say only what the bytes are, so they hold whatever
// the kernels become; the names say which way the kernels of today take.
// An input that aims at a hand-over takes its size from the kernels' own
// constant, so that it goes on aiming there if the constant changes.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reference_model.h"
#include "scan/line_scan.h"
#include "scan_driver.h"

#define DIGITRUN_SCAN_ISA tests  // the shared kernel headers' constants, in a namespace of the test's own
#include "scan/vector_scan.h"

namespace digitrun {
namespace {

// The hand-over constants of the vector kernels' loops.
constexpr std::size_t kLongLineBlocks = scan::tests::kLongLineBlocks;
constexpr std::size_t kPlainBlocks = scan::tests::kPlainBlocks;
constexpr std::size_t kTinyAgainBlocks = scan::tests::kTinyAgainBlocks;
constexpr auto kMostTinyCarried = static_cast<std::size_t>(scan::tests::kMostTinyCarried);
constexpr auto kMostNested = static_cast<std::size_t>(scan::tests::kMostNested);
constexpr std::size_t kNestedBlockText = scan::tests::kNestedBlockText;

using testing::ReferenceOutput;
using testing::Scan;
using testing::ScanRecord;

struct KernelCase {
  const char* path;  // the way that today's kernels take
  std::string bytes;
};

// A case as the test's name shows it: by its path, not its bytes.
void PrintTo(const KernelCase& kernelCase, std::ostream* out) { *out << kernelCase.path; }

std::string Repeat(const std::string& part, std::size_t times) {
  std::string bytes;
  for (std::size_t i = 0; i < times; ++i) bytes += part;
  return bytes;
}

std::string Runs(char digit, std::size_t length) {
  std::string run(length, digit);
  return run;
}

// Lines of 0 to 80 bytes: words, and numbers of 1 to longest digits.
std::string DenseText(unsigned seed, std::size_t size, unsigned longest) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t end = bytes.size() + random() % 81;
    while (bytes.size() < end) {
      const bool number = random() % 3 != 0;
      const std::size_t length = 1 + random() % (number ? longest : 6);
      for (std::size_t i = 0; i < length; ++i) {
        bytes += number ? static_cast<char>('0' + random() % 10) : static_cast<char>('a' + random() % 26);
      }
      bytes += " ,.-/:="[random() % 7];
    }
    bytes += '\n';
  }
  return bytes;
}

std::string WithByteAt(std::string bytes, std::size_t at, char byte) {
  bytes[at] = byte;
  return bytes;
}

// Very short lines and runs of at most 3, as the tiny loop takes: 8 bytes a
// repeat, so any number of whole blocks.
const std::string kTinyLines = "12\nx\n3\n\n";

std::vector<KernelCase> Cases() {
  std::vector<KernelCase> cases = {
      // Two faults that nothing else caught: a line whose kLongLineBlocks-th
      // block without line end, taken by the nested loop, is taken again by
      // the long-line loop (8, not 4); and a long line whose second block's
      // inner run of 50 is missed once the longest before it is 32 or more
      // (40, not 50).
      {"nested loop, long-line exit after kLongLineBlocks plain blocks",
       "1234" + std::string(60 + (kLongLineBlocks - 2) * 64, 'x') + "5678" + std::string(56, 'x') + "9012\n"},
      {"open line, a whole block whose inner run beats a longest of 32 or more",
       Runs('1', 40) + std::string(29, 'x') + Runs('1', 50) + std::string(9, 'x') + "\n"},
      // The same inside the long-line loop, which takes two blocks a step:
      // the line goes on long enough for every kernel's loops to hand it
      // there before the run of 50.
      {"long-line loop, an inner run that beats a longest of 32 or more",
       Runs('1', 40) + std::string(64 * (kLongLineBlocks + 8), 'x') + Runs('1', 50) + std::string(std::size_t{64} * 3, 'x') +
           "\n"},

      // Two that broken kernels got wrong unseen: one whose test for plain
      // blocks forgets CRs (31, not 61), and a short loop that takes a CR
      // between digits as any other byte (50, not 60).
      {"long-line loop, a CR between digits far into the line",
       std::string(2048, 'a') + "123\r456" + std::string(2000, 'a') + "\n7\n"},
      {"short loop, a CR between digits in its first block", "45678\r9\n" + std::string(56, 'x') + "y\n"},

      // The tiny loop: runs of at most 3, many lines a block.
      {"tiny loop, short lines", Repeat(kTinyLines, 200)},
      {"tiny loop, 33 to 64 lines a block", Repeat("\n", 200) + Repeat("1\n\n", 60) + Repeat("1\n", 50) + "x"},
      {"tiny loop, one line a block", Repeat(std::string(61, 'a') + "12\n", 40)},
      {"tiny loop, lines across block edges", Repeat("x1y22z333\r\n", 150)},
      {"tiny loop, a line's longest run blocks before its LF", "333" + Repeat("x1", 100) + "\n" + Repeat("2\n", 40)},
      {"tiny loop, long-line exit after a stretch without LF",
       Repeat("x1", 32 * kLongLineBlocks + 88) + "22\n" + Repeat(kTinyLines, 20)},
      {"tiny loop, long line just short of the stretch",
       Repeat("x1", 32 * kLongLineBlocks - 1) + "\n" + Repeat("x1", 32 * kLongLineBlocks + 1) + "\n"},
      {"tiny loop, a block refused for a run of 4", Repeat(kTinyLines, 40) + "1234\n" + Repeat(kTinyLines, 40)},
      {"tiny loop, refused at once for a carried run longer than it takes",
       std::string("1234567890").substr(0, kMostTinyCarried + 1) + Repeat(kTinyLines, 40)},
      {"tiny loop, the longest carried run that it takes", Runs('6', kMostTinyCarried) + Repeat(kTinyLines, 40)},
      {"tiny loop, a joined CR between digits", Repeat("x1", 31) + "x5\r5" + Repeat("x1", 40) + "\n"},
      {"tiny loop, a block with a joined CR that ends a line, the last of the data",
       Repeat(kTinyLines, 8) + "x5\r5" + std::string(59, 'a') + "\n"},
      {"tiny loop, joined CRs making a run of 9",
       Repeat(kTinyLines, 16) + "x1\r11\r11\r11\r1x" + Repeat(kTinyLines, 24)},
      {"tiny loop, a CR LF at every block edge", Repeat(std::string(62, 'a') + "\r\n", 20)},
      {"tiny loop, a byte 26 among short lines", Repeat("1x\n", 30) + "\x1A" + Repeat("22\n", 30)},
      {"tiny loop, an open line of digits after a block that ends a line",
       Repeat(kTinyLines, 127) + "12\nx\n3\n" + Runs('9', 64)},

      // The loop of short runs (runs of 4 to 7) and of nested runs (8 to 16).
      {"short loop, numbers of up to 7 digits", DenseText(7, 3000, 7)},
      {"short loop, long-line exit after kLongLineBlocks blocks",
       Repeat("1234x", (kLongLineBlocks + 4) * 64 / 5) + "\n" + DenseText(8, 500, 7)},
      {"short loop, hand back to the tiny loop after kTinyAgainBlocks blocks",
       Repeat("1234 x\n", (kTinyAgainBlocks + 6) * 64 / 7) + Repeat(kTinyLines, 600) + "5\n"},
      {"short loop, a CR between digits", WithByteAt(DenseText(9, 1500, 7), 700, '\r')},
      {"nested loop, numbers of up to 16 digits", DenseText(10, 4000, 16)},
      {"nested loop, runs of 8 and 9 across block edges",
       std::string(59, 'a') + Runs('8', 9) + "\n" + std::string(56, 'b') + Runs('8', 8) + "c" + Runs('9', 9) + "\n"},
      {"nested loop, the longest run that the marks count and one more",
       Runs('1', kMostNested) + "\n" + Runs('2', kMostNested + 1) + "\n" + Runs('3', kMostNested) + "\n"},
      {"nested loop, the longest run that the marks count across a block edge",
       std::string(72 - kMostNested, 'x') + Runs('4', kMostNested) + "\n" + Runs('5', kMostNested - 1)},
      {"nested loop, hand back after a block without a run of 8",
       Repeat(Runs('7', 12) + "\n", 30) + Repeat("12 345\n", 40)},
      {"nested loop of runs of up to 8, back to tiny after kTinyAgainBlocks blocks without a run of 4",
       "1234\n" + Repeat(kTinyLines, (kTinyAgainBlocks + 19) * 8) + "56789\n" + Repeat(kTinyLines, 100)},
      {"nested loop, CRs between digits taken out", Repeat("x123\r4567\r\n9\r99\r999\r9\n", 80)},
      {"nested loop, a block of digits and joining CRs only, carrying the run before it",
       std::string(63, 'a') + "1" + std::string(49, '\r') + Runs('2', 15) + "3\n" + Repeat(kTinyLines, 8)},
      {"nested loop, a CR joining two runs of 8", Repeat(Runs('1', 8) + "\r" + Runs('2', 8) + "\n", 30)},
      {"nested loop, a long line's blocks added after kPlainBlocks",
       Repeat(Runs('9', 12) + "\n", 10) + Repeat(Runs('8', 12) + "x", 64 * (kPlainBlocks + 6) / 13) + "\n"},
      {"nested loop, a byte 26 in a block of runs of 12", Repeat(Runs('9', 12) + "\n", 20) + "\x1A" + "123\n"},
      // Lines whose LFs lie six bytes apart and five, after results of up to
      // 40, whose sixth bit a line five bytes on would read as its own: every
      // offset puts a block's first and last LFs at each bit.
      {"nested loop, lines six bytes apart and five, after results up to 40",
       Repeat(Runs('1', 9) + "\n12345\n" + Runs('2', 40) + "\n1234\n" + Runs('3', 33) + "\n12345\nx\n", 12)},
      // A result of 100 or more, written apart, two bytes before the next
      // LF: its bits must not reach the next line's.
      {"nested loop, a result of 150 and spaced lines right after it",
       Repeat(Runs('7', 150) + "\nx1\n" + Repeat("x12345\n", 9) + Runs('8', 120) + "\n1\n" + Repeat("12345x\n", 9), 3)},
      {"nested loop, two long runs in a line, the longer first",
       Repeat(std::string(1, 'x').append(Runs('1', 25)).append(1, 'x').append(Runs('2', 18)).append(1, '\n'), 30)},
      {"nested loop, a long line left to the long-line loop at a block with digits at both ends", [] {
         // Lines of 24 blocks with a run of 10 at the start; in the k-th
         // line, block k begins and ends with 6 digits, which stay apart.
         std::string bytes;
         for (std::size_t block = 1; block < 23; ++block) {
           bytes += 'x';
           bytes.append(10, '9');
           bytes.append(64 * block - 11, 'x');
           bytes += "123456";
           bytes.append(52, 'x');
           bytes += "789012";
           bytes.append(64 * (23 - block) - 1, 'x');
           bytes += '\n';
         }
         return bytes;
       }()},

      // Lines that are one number each, taken in the nested loop once a
      // run longer than the marks count has brought them there.
      {"digit lines, numbers of 13 to 20 digits", [] {
         std::string bytes = Runs('1', kMostNested + 7) + "\n";
         for (std::size_t line = 0; line < 50; ++line) bytes += Runs(static_cast<char>('0' + line % 10), 13 + line % 8) + "\n";
         return bytes;
       }()},
      // 24 bytes, then lines of 15: the CR of the sixth such line is the
      // last byte of the second block, and of a read that ends there.
      {"digit lines, CR LF, a CR in a block's last byte", Runs('1', 23) + "\n" + Repeat(Runs('2', 13) + "\r\n", 40)},
      {"digit lines, a number over two blocks long", Runs('1', 20) + "\n" + Runs('3', 150) + "\n" + Repeat(Runs('4', 30) + "\n", 10)},
      {"digit lines, 32 LFs a block", Runs('1', 20) + "\n" + Repeat("7\n", 100) + Runs('8', 5)},
      {"digit lines, a lone CR joining two numbers", Repeat(Runs('5', 12) + "\n", 10) + Runs('6', 12) + "\r" + Runs('6', 12) + "\n" + Repeat(Runs('5', 12) + "\n", 10)},
      // Many CRs a block, where a kernel may take every CR out: one before
      // the CR of a CR LF, and two that join digits.
      {"digit lines, CRs before CR LF and between digits",
       Runs('1', kMostNested + 4) + "\n" + Repeat(Runs('5', 9) + "\r\r\n" + Runs('6', 5) + "\r\r" + Runs('6', 7) + "\n", 12)},
      {"digit lines, CR LF, a number too long to hold after held ones",
       Runs('1', kMostNested + 4) + "\r\n" + Repeat(Runs('2', 12) + "\r\n", 8) + Runs('3', 140) + "\r\n" +
           Repeat(Runs('4', 12) + "\r\n", 8)},

      // The long-line loop: two blocks a step, then one, then the block
      // with the line end.
      {"long-line loop, the longest run in either block of a step",
       std::string(200, 'x') + Runs('3', 33) + std::string(100, 'y') + Runs('4', 45) + std::string(200, 'z') + "\n"},
      {"long-line loop, a run across a step's edge", std::string(250, 'x') + Runs('5', 20) + std::string(300, 'x') + "\n"},
      {"long-line loop, blocks of digits only", std::string(130, 'x') + Runs('6', 64 * 5 + 3) + "x12\n"},
      {"long-line loop, a run of 62 inside a block", std::string(193, 'x') + Runs('7', 62) + std::string(200, 'x') + "\n"},
      {"long-line loop, rising runs", [] {
         std::string line;
         for (std::size_t run = 1; run < 60; run += 3) line += Runs('1', run) + "x";
         return line + "\n";
       }()},
      {"long-line loop, ending in a block with a joined CR",
       std::string(300, 'x') + Runs('2', 30) + "\r" + Runs('2', 30) + "\n"},
      {"long-line loop, a CR LF right after a step", std::string(std::size_t{64} * 6, 'x') + "\r\n" + Runs('3', 70) + "\n"},
      {"long-line loop, a byte 26 inside", std::string(500, 'x') + Runs('4', 20) + "\x1A" + "55\n"},

      // The general path: runs past what the block loops take.
      {"general path, lines of runs of 20", Repeat(Runs('1', 20) + "\n", 40)},
      {"general path, a line from the tail into the next block", Repeat(std::string(40, 'x') + Runs('2', 30) + "\n", 20)},
      {"general path, a line longer than a block ending in one", std::string(100, 'x') + Runs('3', 25) + "\nz\n"},
      {"general path, a joined CR in a run of 20", Repeat(Runs('1', 20) + "\r" + Runs('1', 20) + "\n", 10)},
      {"general path, lone CRs between CRs and digits", Runs('5', 11) + std::string(60, '\r') + Runs('5', 10) + "\n"},
      {"general path, CRs at every place in a line of runs",
       Repeat("1111\r2\r\r" + Runs('3', 18) + "\r\r\n", 20)},

      // The last bytes, short of a block, padded.
      {"padded tail, lines ending in it", Runs('4', 20) + "\n" + std::string(40, 'x') + "12\n3"},
      {"padded tail, a CR at the very end", Runs('5', 70) + "\r"},
      {"padded tail, a byte 26 in it", Runs('6', 64) + "12\n34\x1A" + "56\n"},
      {"padded tail, a CR before a byte 26", std::string(64, 'x') + "7\r\x1A" + "7\n"},
      {"padded tail, an open line of digits", Repeat(kTinyLines, 8) + Runs('8', 63)},
  };
  return cases;
}

std::vector<scan::NamedKernel> VectorKernels() {
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  // The scalar one is listed first: the others' reference.
  return {kernels + 1, kernels + count};
}

::testing::AssertionResult SameScan(const ScanRecord& actual, const ScanRecord& expected) {
  if (actual.output != expected.output) return ::testing::AssertionFailure() << "the results differ";
  if (actual.consumed != expected.consumed || actual.endOfData != expected.endOfData) {
    return ::testing::AssertionFailure() << "took " << actual.consumed << " bytes, not " << expected.consumed;
  }
  if (!(actual.states == expected.states)) return ::testing::AssertionFailure() << "the open line differs";
  return ::testing::AssertionSuccess();
}

class KernelCaseTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelCaseTest, EveryKernelAgreesWithTheScalarOneAtEveryOffset) {
  const std::string& bytes = GetParam().bytes;
  const ScanRecord expected = Scan(&scan::ScanLinesScalar, bytes, {}, 0);
  ASSERT_EQ(expected.output, ReferenceOutput(bytes));
  for (const scan::NamedKernel& kernel : VectorKernels()) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      EXPECT_TRUE(SameScan(Scan(kernel.kernel, bytes, {}, offset), expected)) << kernel.name << ", offset " << offset;
      EXPECT_TRUE(SameScan(Scan(kernel.kernel, bytes, {}, offset, scan::kScanRoom), expected))
          << kernel.name << ", offset " << offset << ", least room";
    }
  }
}

// A read that ends anywhere: every place for the smaller inputs, and a
// stride, with the places beside a 64-byte step, for the larger ones.
TEST_P(KernelCaseTest, EveryKernelAgreesWithTheScalarOneWhereverAReadEnds) {
  const std::string& bytes = GetParam().bytes;
  std::vector<std::size_t> places;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    if (bytes.size() <= 1200 || cut % 61 == 0 || cut % 64 <= 1 || cut % 64 == 63) places.push_back(cut);
  }
  for (const scan::NamedKernel& kernel : VectorKernels()) {
    for (const std::size_t cut : places) {
      const ScanRecord expected = Scan(&scan::ScanLinesScalar, bytes, {cut}, 0);
      EXPECT_TRUE(SameScan(Scan(kernel.kernel, bytes, {cut}, cut % 64), expected)) << kernel.name << ", cut " << cut;
    }
  }
}

// Every output room from the least to past what a kernel's block loop asks
// for besides it, a block's text and as much held back: short of that the
// loop leaves whole blocks to the general path, which then measures a line
// that the block before it has left open.
TEST_P(KernelCaseTest, EveryKernelAgreesWithTheScalarOneWhateverTheOutputRoom) {
  const std::string& bytes = GetParam().bytes;
  const ScanRecord expected = Scan(&scan::ScanLinesScalar, bytes, {}, 0);
  for (const scan::NamedKernel& kernel : VectorKernels()) {
    for (std::size_t room = scan::kScanRoom; room <= scan::kScanRoom + 2 * kNestedBlockText; ++room) {
      EXPECT_TRUE(SameScan(Scan(kernel.kernel, bytes, {}, room % 64, room), expected)) << kernel.name << ", room " << room;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<KernelCase>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(info.param.path)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) {
      upper = true;
      continue;
    }
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(KernelPaths, KernelCaseTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace digitrun
