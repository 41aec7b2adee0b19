// Every vector kernel against the scalar one, and all of them against the
// plain model, on random and adversarial bytes, at every alignment and every
// place where a read may end.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference_model.h"
#include "scan/line_scan.h"
// The kernels' constants, from a copy of the shared headers of this file's own.
#define DIGITRUN_SCAN_ISA tests
#include "scan/vector_scan.h"
#include "scan_driver.h"

namespace digitrun {
namespace {

using testing::ReferenceOutput;
using testing::Scan;
using testing::ScanRecord;

std::vector<scan::NamedKernel> Kernels() {
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  return {kernels, kernels + count};
}

// The hand-overs that tests below aim around, in bytes: the blocks without
// line end after which a loop leaves its line to the long-line loop, and
// those after which the loop of short runs hands back to that of tiny runs.
constexpr std::size_t kLongLine = 64 * std::size_t{scan::tests::kLongLineBlocks};
constexpr std::size_t kTinyAgain = 64 * scan::tests::kTinyAgainBlocks;

void ExpectSameScan(const scan::NamedKernel& kernel, const std::string& bytes,
                    const std::vector<std::size_t>& cuts, std::size_t offset, const std::string& what,
                    std::size_t room = 4096) {
  const ScanRecord expected = Scan(&scan::ScanLinesScalar, bytes, cuts, 0);
  const ScanRecord actual = Scan(kernel.kernel, bytes, cuts, offset, room);
  ASSERT_EQ(actual.output, expected.output) << kernel.name << ", " << what << ", offset " << offset;
  ASSERT_EQ(actual.consumed, expected.consumed) << kernel.name << ", " << what;
  ASSERT_EQ(actual.endOfData, expected.endOfData) << kernel.name << ", " << what;
  ASSERT_TRUE(actual.states == expected.states) << kernel.name << ", " << what << ", offset " << offset;
}

// Bytes that stress the masks: digits and their neighbours '/' and ':', the
// three special bytes, NUL and 0xFF, in proportions that make long digit runs,
// lone CRs between digits and CR LF pairs all common.
std::string AdversarialBytes(std::mt19937_64& random, std::size_t size, int digitPercent, bool allowStop) {
  static const char others[] = {'/', ':', 'a', ' ', '\n', '\n', '\r', '\r', '\0', '\xFF', '\x80', '\xB9'};
  std::string bytes(size, ' ');
  for (char& c : bytes) {
    const auto roll = static_cast<int>(random() % 100);
    c = roll < digitPercent ? static_cast<char>('0' + random() % 10) : others[random() % std::size(others)];
  }
  if (allowStop && size > 0 && random() % 3 == 0) bytes[random() % size] = '\x1A';
  return bytes;
}

TEST(ScanKernelTest, ScalarKernelMatchesThePlainModel) {
  std::mt19937_64 random(41);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = AdversarialBytes(random, random() % 300, static_cast<int>(random() % 100), true);
    EXPECT_EQ(Scan(&scan::ScanLinesScalar, bytes, {}, 0).output, ReferenceOutput(bytes)) << "round " << round;
  }
}

TEST(ScanKernelTest, EveryAlignmentOfRandomBuffers) {
  std::mt19937_64 random(42);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (int round = 0; round < 40; ++round) {
      const std::string bytes = AdversarialBytes(random, 1 + random() % 260, static_cast<int>(random() % 100), true);
      for (std::size_t offset = 0; offset < 64; ++offset) {
        ExpectSameScan(kernel, bytes, {}, offset, "round " + std::to_string(round));
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, offset).output, ReferenceOutput(bytes));
      }
    }
  }
}

TEST(ScanKernelTest, EveryPlaceWhereAReadMayEnd) {
  std::mt19937_64 random(43);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (int round = 0; round < 12; ++round) {
      const std::string bytes = AdversarialBytes(random, 150 + random() % 60, 20 + static_cast<int>(random() % 80), round % 2 == 0);
      for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        ExpectSameScan(kernel, bytes, {cut}, random() % 64, "round " + std::to_string(round) + ", cut " + std::to_string(cut));
      }
      // Many short reads at once.
      std::vector<std::size_t> cuts;
      for (std::size_t cut = random() % 5; cut < bytes.size(); cut += 1 + random() % 70) cuts.push_back(cut);
      ExpectSameScan(kernel, bytes, cuts, random() % 64, "short reads, round " + std::to_string(round));
    }
  }
}

// Each special byte and digit runs of every length up to past two blocks, at
// every position around the block edges at 64 and 128 and at a read's end.
TEST(ScanKernelTest, SpecialBytesAndRunsAtBlockAndReadEdges) {
  const std::string specials[] = {"\r\n", "\r", "\n", "\x1A", "\r\x1A", "\r\r\n", "\n\n", "7\r7", "\r\r"};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::string& special : specials) {
      for (std::size_t before = 55; before <= 137; ++before) {
        const std::string bytes = std::string(before, '5') + special + std::string(70, '6') + "x1\r\n";
        ExpectSameScan(kernel, bytes, {}, 0, "special after " + std::to_string(before));
        ExpectSameScan(kernel, bytes, {before}, 0, "read ends before the special");
        ExpectSameScan(kernel, bytes, {before + 1}, 0, "read ends inside the special");
      }
    }
    const std::size_t kLeads[] = {0, 1, 31, 32, 63};
    for (std::size_t run = 0; run <= 140; ++run) {
      for (const std::size_t lead : kLeads) {
        const std::string bytes = std::string(lead, 'x') + std::string(run, '9') + "y" + std::string(run / 2, '8') + "\n";
        ExpectSameScan(kernel, bytes, {}, 0, "run " + std::to_string(run) + " after " + std::to_string(lead));
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, std::to_string(run)) << kernel.name;
      }
    }
  }
}

// Digit runs of 0 to 150 digits between one to three other bytes.
std::string MixedRuns(std::mt19937_64& random, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    bytes += std::string(random() % 151, static_cast<char>('0' + random() % 10));
    bytes += std::string(1 + random() % 3, random() % 2 == 0 ? 'x' : ' ');
  }
  bytes.resize(size);
  return bytes;
}

// Lines long enough for the loop of long lines, which takes two blocks a step
// once a line has gone two blocks without a line end: each special byte at
// every position of the first steps, with runs across every block edge, and
// at every split of a read that moves the steps against the line.
TEST(ScanKernelTest, SpecialBytesInLongLines) {
  const std::string specials[] = {"\n", "\r\n", "\r", "\x1A", "7\r7"};
  std::mt19937_64 random(49);
  for (const scan::NamedKernel& kernel : Kernels()) {
    const std::string line = MixedRuns(random, 900);
    for (const std::string& special : specials) {
      for (std::size_t at = 120; at < 440; ++at) {
        const std::string bytes = line.substr(0, at) + special + line.substr(at) + "\n";
        ExpectSameScan(kernel, bytes, {}, 0, "special at " + std::to_string(at));
        ExpectSameScan(kernel, bytes, {at % 128}, 0, "read split at " + std::to_string(at % 128));
      }
    }
  }
}

// A long line that the nested loops take and keep (a run of 10 at its start,
// more than the loops of short runs take), whose blocks are letters but for
// one, which begins and ends with 6 digits beside letters: wherever that
// block falls around the blocks after which the nested loops leave the line
// to the long-line loop, its two runs stay apart, and the line's result is
// the run of 10. A block that both loops took would join them into one of 12.
TEST(ScanKernelTest, ABlockWhereTheNestedLoopsLeaveALongLineIsTakenOnce) {
  constexpr std::size_t kBlocks = scan::tests::kLongLineBlocks + 8;
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t special = 1; special < kBlocks; ++special) {
      std::string line = "x" + std::string(10, '9') + std::string(64 * kBlocks - 11, 'x');
      line.replace(64 * special, 6, "123456");
      line.replace(64 * special + 58, 6, "789012");
      for (std::size_t lines = 1; lines <= 2; ++lines) {
        // The same line after one of 60 bytes with a run of 10, which brings
        // the nested loop in before the long line starts.
        const std::string bytes = (lines == 2 ? std::string(49, 'a') + std::string(10, '8') + "\n" : "") + line + "\n";
        ExpectSameScan(kernel, bytes, {}, 0, "digits in block " + std::to_string(special));
      }
    }
  }
}

// Lines of runs of at most 7 digits, long enough that the loop of short runs
// leaves them to the loop of long lines after many blocks without a line end:
// each special byte at every position around that hand-over, with a run at
// the line's end that beats the ones before.
TEST(ScanKernelTest, SpecialBytesInLongLinesOfShortRuns) {
  const std::string specials[] = {"\n", "\r\n", "\r", "\x1A", "7\r7"};
  std::mt19937_64 random(53);
  for (const scan::NamedKernel& kernel : Kernels()) {
    std::string line;
    while (line.size() < kLongLine + 376) {
      line += std::string(random() % 8, static_cast<char>('0' + random() % 10));
      line += random() % 2 == 0 ? 'x' : ' ';
    }
    line += std::string(12, '3');
    for (const std::string& special : specials) {
      for (std::size_t at = kLongLine - 64; at < kLongLine + 196; ++at) {
        const std::string bytes = line.substr(0, at) + special + line.substr(at) + "\n";
        ExpectSameScan(kernel, bytes, {}, 0, "special at " + std::to_string(at));
        ExpectSameScan(kernel, bytes, {at % 128 + kLongLine}, 0, "read split at " + std::to_string(at % 128 + kLongLine));
      }
    }
  }
}

// A run that lies inside either block of a step of the long-line loop,
// touching neither edge, one shorter, as long as and longer than the longest
// run before it, for every longest that a run inside a block can beat.
TEST(ScanKernelTest, RunsInsideTheBlocksOfALongLine) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t longest = 8; longest <= 63; ++longest) {
      // Two blocks that the whole-block measure refuses, for their run of 8 or more.
      std::string lead(64, 'x');
      lead.replace(1, longest, std::string(longest, '4'));
      for (std::size_t run = longest - 1; run <= longest + 1 && run <= 62; ++run) {
        for (const std::size_t start : {std::size_t{1}, 63 - run, std::size_t{65}, 127 - run}) {
          std::string step(256, 'y');
          step.replace(start, run, std::string(run, '5'));
          const std::string bytes = lead + lead + step + "\n";
          const std::string what = "run " + std::to_string(run) + " at " + std::to_string(start) + " after " +
                                   std::to_string(longest);
          ExpectSameScan(kernel, bytes, {}, 0, what);
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, std::to_string(longest > run ? longest : run))
              << kernel.name << ", " << what;
        }
      }
    }
  }
}

// A line of the pattern repeated to length bytes, with one run of 3 digits
// starting at peak, the line's result; none for a peak past the line.
std::string LineWithOnePeak(const std::string& pattern, std::size_t length, std::size_t peak) {
  std::string line;
  while (line.size() < length) line += pattern;
  line.resize(length);
  if (peak + 3 <= length) {
    line.replace(peak, 3, "333");
    if (peak > 0) line[peak - 1] = 'x';
    if (peak + 3 < length) line[peak + 3] = 'x';
  }
  return line;
}

// Lines of runs of 1 and 2 digits, from shorter than a block to longer than
// the blocks after which the measure of tiny runs leaves a line to the
// long-line loop, with or without one run of 3 that gives the result: at the
// line's start, around block edges, around that hand-over and at its end.
// The line is moved against the blocks by the one before it, and read whole
// and in two reads.
TEST(ScanKernelTest, LinesOfTinyRunsWithOneLongestRun) {
  const std::string patterns[] = {"1x", "11x", "1y22z"};
  const std::size_t kLengths[] = {40, 700, kLongLine + 76, 2 * kLongLine + 52};
  const std::size_t kPeaks[] = {0, 61, 62, 64, 500, kLongLine - 4, kLongLine + 6, 2 * kLongLine + 49, 5000};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::string& pattern : patterns) {
      for (const std::size_t length : kLengths) {
        for (const std::size_t peak : kPeaks) {
          for (std::size_t lead = 0; lead < 64; lead += 5) {
            const std::string before = lead == 0 ? "" : std::string(lead - 1, 'k') + "\n";
            const std::string bytes = before + LineWithOnePeak(pattern, length, peak) + "\n2\n";
            const std::string what = pattern + " to " + std::to_string(length) + ", peak at " + std::to_string(peak) +
                                     " after " + std::to_string(lead);
            ExpectSameScan(kernel, bytes, {}, 0, what);
            ExpectSameScan(kernel, bytes, {lead + length / 2}, 0, what + ", read split");
            EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
          }
        }
      }
    }
  }
}

// A run of 7 to 12 digits whose last 0 to 4 digits open a block of tiny runs,
// after a line of tiny runs of one block or of more than the long-line
// hand-over, so that the measure of tiny runs starts at that block with the
// run carried when a read ends there. The block holds the run's LF and more
// lines, or none and the LF comes blocks later.
TEST(ScanKernelTest, RunsCarriedIntoBlocksOfTinyRuns) {
  // What follows the run, and the results of the lines after the run's.
  const std::string ones = LineWithOnePeak("x1", 150, 150);
  const std::pair<std::string, std::string> tails[] = {{"\n1x22\n" + ones + "\n", "21"}, {ones + "\n", ""}};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t blocks : {std::size_t{1}, std::size_t{scan::tests::kLongLineBlocks} + 4}) {
      for (std::size_t run = 7; run <= 12; ++run) {
        for (std::size_t after = 0; after <= 4; ++after) {
          for (const auto& [tail, results] : tails) {
            const std::size_t edge = 64 * blocks;
            std::string bytes = LineWithOnePeak("x1y22", edge - (run - after) - 1, edge) + "x";
            bytes += std::string(run - after, '5') + std::string(after, '6') + tail + "3\n";
            const std::string what = std::to_string(run) + " digits, " + std::to_string(after) + " after block " +
                                     std::to_string(blocks) + (results.empty() ? ", LF later" : "");
            ExpectSameScan(kernel, bytes, {}, 0, what);
            ExpectSameScan(kernel, bytes, {edge}, 0, what + ", read ends at the block");
            EXPECT_EQ(Scan(kernel.kernel, bytes, {edge}, 0).output, std::to_string(run) + results + "1")
                << kernel.name << ", " << what;
          }
        }
      }
    }
  }
}

// A block of digits, without LF, that ends the data after a block whose last
// byte ends a line: the line stays open however the blocks before were taken.
// Before, blocks of very short lines without CR, of which the one at the
// long-line hand-over may end in that LF, or a line of tiny runs longer than the long-line
// hand-over, then such lines.
TEST(ScanKernelTest, ABlockOfDigitsEndsTheDataAfterALineEndsABlock) {
  const std::string leads[] = {"", LineWithOnePeak("11x", kLongLine + 76, 5000) + "\n"};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::string& lead : leads) {
      for (std::size_t blocks = lead.size() / 64 + 1; blocks <= scan::tests::kLongLineBlocks + 8; ++blocks) {
        std::string bytes = lead;
        while (bytes.size() < 64 * blocks) bytes += "12\nx\n3\n\n";
        bytes.resize(64 * blocks - 1);
        bytes += "\n" + std::string(64, '9');
        const std::string what = std::to_string(blocks) + " blocks after a lead of " + std::to_string(lead.size());
        ExpectSameScan(kernel, bytes, {}, 0, what);
        ExpectSameScan(kernel, bytes, {64 * blocks - 64}, 0, what + ", read split");
        const std::string output = Scan(kernel.kernel, bytes, {}, 0).output;
        EXPECT_EQ(output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        EXPECT_EQ(output.substr(output.size() - 2), "64") << kernel.name << ", " << what;
      }
    }
  }
}

// Lines of 0 to 3 bytes, digits and letters, some ending in CR LF and some
// starting with a CR: runs of at most 3, with CRs beside digits but none
// between them.
std::string VeryShortLines(std::mt19937_64& random, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    if (random() % 7 == 0) bytes += '\r';
    const std::size_t length = random() % 4;
    for (std::size_t i = 0; i < length; ++i) bytes += random() % 3 == 0 ? 'e' : static_cast<char>('0' + random() % 10);
    bytes += random() % 5 == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

// Stretches of more than kTinyAgainBlocks blocks of very short lines, after which the loop
// of short runs hands back to that of tiny runs, broken by what the tiny
// runs' measure refuses: runs of 4 to 7 digits, which the loop of short runs
// takes, runs of 8 and more, which the nested loop takes, a CR between digits
// and a byte 26; and random bytes with a run of 4 now and then. With room for
// every result, so that no loop stops for room.
TEST(ScanKernelTest, LongStretchesOfTinyRunsBrokenByLongerRuns) {
  const std::string breaks[] = {"4444", "7777777", "88888888", "1234567890123456", "5\r5", "\x1A"};
  constexpr std::size_t kRoom = std::size_t{1} << 17;
  std::mt19937_64 random(54);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::string& broken : breaks) {
      const std::size_t stretch = kTinyAgain + kTinyAgain / 4;
      const std::string bytes = VeryShortLines(random, stretch) + "x" + broken + "\n" + VeryShortLines(random, stretch) +
                                broken + VeryShortLines(random, stretch);
      ExpectSameScan(kernel, bytes, {}, random() % 64, "broken by " + broken, kRoom);
      ExpectSameScan(kernel, bytes, {random() % bytes.size()}, 0, "read split, broken by " + broken, kRoom);
      EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0, kRoom).output, ReferenceOutput(bytes)) << kernel.name << ", " << broken;
    }
    const std::string randomBytes = AdversarialBytes(random, 60000, 15, false);
    ExpectSameScan(kernel, randomBytes, {}, random() % 64, "random bytes", kRoom);
    EXPECT_EQ(Scan(kernel.kernel, randomBytes, {}, 0, kRoom).output, ReferenceOutput(randomBytes)) << kernel.name;
  }
}

// Digits of at most two in a row that lone CRs join into a run of 4 to 12,
// among very short lines, ending at every place of a block: the run goes on
// into the next block's first digits, or is the longest of a line whose LF
// comes blocks later.
TEST(ScanKernelTest, RunsThatLoneCrsJoinAmongTinyRuns) {
  std::mt19937_64 random(57);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t joined = 4; joined <= 12; ++joined) {
      std::string run;
      for (std::size_t i = 0; i < joined; ++i) run += (i % 2 == 0 ? "" : "\r") + std::string(1, static_cast<char>('1' + i % 9));
      for (std::size_t end = 0; end < 64; end += 3) {
        std::string bytes = VeryShortLines(random, 200);
        bytes += std::string((end + 128 - (bytes.size() + run.size()) % 64) % 64, 'x') + run;
        bytes += (end % 2 == 0 ? "12x\n" : "1y" + std::string(100, 'z') + "\n") + VeryShortLines(random, 300);
        const std::string what = std::to_string(joined) + " joined digits ending at " + std::to_string(end);
        ExpectSameScan(kernel, bytes, {}, 0, what);
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
      }
    }
  }
}

// Blocks of eight and more lines of up to 9 bytes: every result from 0 to 9,
// and runs of 8 or 9 among them now and then.
TEST(ScanKernelTest, BlocksOfManyShortLines) {
  std::mt19937_64 random(47);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (int round = 0; round < 60; ++round) {
      std::string bytes;
      const std::size_t longest = round % 3 == 0 ? 9 : 7;
      while (bytes.size() < 400) {
        const std::size_t length = random() % (longest + 1);
        for (std::size_t i = 0; i < length; ++i) bytes += random() % 5 == 0 ? 'q' : static_cast<char>('0' + random() % 10);
        bytes += random() % 6 == 0 ? "\r\n" : "\n";
      }
      ExpectSameScan(kernel, bytes, {}, random() % 64, "round " + std::to_string(round));
      ExpectSameScan(kernel, bytes, {random() % bytes.size()}, random() % 64, "split, round " + std::to_string(round));
    }
  }
}

// Text with numbers of 1 to 9 digits, so that runs of 7 and of 8, the two
// sides of the whole-block measure's limit, fall across every block edge,
// with lines shorter and longer than a block.
TEST(ScanKernelTest, TextLinesWithShortNumbers) {
  std::mt19937_64 random(48);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (int round = 0; round < 30; ++round) {
      std::string bytes;
      while (bytes.size() < 700) {
        const std::size_t length = random() % (round % 2 == 0 ? 60 : 140);
        std::string line;
        while (line.size() < length) {
          const bool number = random() % 3 == 0;
          const std::size_t word = 1 + random() % (number ? 9 : 8);
          for (std::size_t i = 0; i < word; ++i) {
            line += number ? static_cast<char>('0' + random() % 10) : static_cast<char>('a' + random() % 26);
          }
          line += random() % 8 == 0 ? ',' : ' ';
        }
        bytes += line + (random() % 4 == 0 ? "\r\n" : "\n");
      }
      for (std::size_t offset = 0; offset < 64; offset += 7) {
        ExpectSameScan(kernel, bytes, {}, offset, "round " + std::to_string(round));
      }
      ExpectSameScan(kernel, bytes, {random() % bytes.size()}, random() % 64, "split, round " + std::to_string(round));
      EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name;
    }
  }
}

// Dense text, as logs and tables of numbers are: words of letters and
// numbers of 1 to 16 digits between single other bytes, lines of 0 to 80
// bytes, so that nearly every block is measured whole.
std::string DenseText(std::mt19937_64& random, std::size_t size) {
  static const char separators[] = {' ', ',', '.', '-', '/', ':', '='};
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t length = random() % 81;
    const std::size_t lineEnd = bytes.size() + length;
    while (bytes.size() < lineEnd) {
      const bool number = random() % 3 != 0;
      const std::size_t word = 1 + random() % (number ? 16 : 6);
      for (std::size_t i = 0; i < word; ++i) {
        bytes += number ? static_cast<char>('0' + random() % 10) : static_cast<char>('a' + random() % 26);
      }
      bytes += separators[random() % std::size(separators)];
    }
    bytes += '\n';
  }
  bytes.resize(size);
  return bytes;
}

// 0 to 64 line ends in one block, at random places among digits and other
// bytes, after a block of dense text whose last line goes on into it.
TEST(ScanKernelTest, EveryCountOfLineEndsInABlock) {
  std::mt19937_64 random(50);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t ends = 0; ends <= 64; ++ends) {
      for (int round = 0; round < 8; ++round) {
        const int digitPercent = 40 + 10 * round / 2;
        std::string block(64, 'k');
        for (char& c : block) {
          if (static_cast<int>(random() % 100) < digitPercent) c = static_cast<char>('0' + random() % 10);
        }
        std::vector<std::size_t> places(64);
        for (std::size_t i = 0; i < 64; ++i) places[i] = i;
        std::shuffle(places.begin(), places.end(), random);
        for (std::size_t i = 0; i < ends; ++i) block[places[i]] = '\n';
        std::string lead = DenseText(random, 63);
        lead += static_cast<char>('0' + random() % 10);
        const std::string bytes = lead + block + DenseText(random, 70);
        const std::string what = std::to_string(ends) + " line ends, round " + std::to_string(round);
        ExpectSameScan(kernel, bytes, {}, 0, what);
        ExpectSameScan(kernel, bytes, {64}, 0, what + ", the block read on its own");
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
      }
    }
    // Empty lines only: every block 64 results.
    const std::string empty(1000, '\n');
    EXPECT_EQ(Scan(kernel.kernel, empty, {}, 0).output, std::string(1000, '0')) << kernel.name;
  }
}

// A line of 60 to 68 digits starting at every place of a block, so that it
// ends in the same block, at its last byte or in the next one; the line
// before it has a run that the block measure carries.
TEST(ScanKernelTest, AllDigitLinesOfAboutABlockAtEveryStart) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t length = 60; length <= 68; ++length) {
      for (std::size_t start = 0; start < 64; ++start) {
        const std::string before = start == 0 ? "" : std::string(start - 1, '9').replace(0, start / 2, start / 2, 'x') + "\n";
        const std::string bytes = before + std::string(length, '7') + "\n12\n" + std::string(length, '8');
        const std::string what = std::to_string(length) + " digits at " + std::to_string(start);
        ExpectSameScan(kernel, bytes, {}, 0, what);
        const std::string expected = ReferenceOutput(bytes);
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, expected) << kernel.name << ", " << what;
        EXPECT_NE(expected.find(std::to_string(length) + "2" + std::to_string(length)), std::string::npos) << what;
      }
    }
  }
}

// The bytes just below and above the digits, '/' and ':', between two runs
// that together would beat the line's early run, in lines longer than three
// blocks, at every place of the later runs across two block edges.
TEST(ScanKernelTest, SlashAndColonBesideRunsInLongLines) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t early : {std::size_t{9}, std::size_t{10}, std::size_t{12}, std::size_t{16}, std::size_t{17}}) {
      for (const char beside : {'/', ':'}) {
        for (std::size_t at = 120; at < 270; ++at) {
          std::string line = "q" + std::string(early, '3') + std::string(400, 'q');
          const std::string pair = std::string(early - 1, '5') + beside + std::string(early - 1, '6');
          line.replace(at, pair.size(), pair);
          const std::string bytes = line + "\n" + beside + "1" + beside + "\n";
          const std::string what = std::string(1, beside) + " at " + std::to_string(at) + " after " + std::to_string(early);
          ExpectSameScan(kernel, bytes, {}, 0, what);
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, std::to_string(early) + "1") << kernel.name << ", " << what;
        }
      }
    }
  }
}

// Runs of 8 to 16 digits in dense text, and the lengths on either side,
// ending at every place around two block edges, whole and with a read that
// ends inside, before or after them.
TEST(ScanKernelTest, RunsOfEightToSixteenAcrossBlockAndReadEdges) {
  std::mt19937_64 random(51);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t run = 7; run <= 18; ++run) {
      for (const std::size_t edge : {std::size_t{64}, std::size_t{128}}) {
        for (std::size_t end = edge - 8; end <= edge + 16; ++end) {
          std::string bytes = DenseText(random, 260);
          bytes.replace(end - run, run, std::string(run, static_cast<char>('0' + run % 10)));
          bytes[end - run - 1] = random() % 2 == 0 ? 'z' : '\n';
          bytes[end] = random() % 2 == 0 ? '.' : '\n';
          const std::string what = std::to_string(run) + " digits ending at " + std::to_string(end);
          ExpectSameScan(kernel, bytes, {}, 0, what);
          ExpectSameScan(kernel, bytes, {end - run / 2}, 0, what + ", read ends inside");
          ExpectSameScan(kernel, bytes, {end - run}, 0, what + ", read ends before");
          ExpectSameScan(kernel, bytes, {end}, 0, what + ", read ends after");
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        }
      }
    }
  }
}

// CR LF pairs and lone CRs between the digits of dense text, at every place
// around two block edges and where a read ends.
TEST(ScanKernelTest, CrsAtBlockEdgesOfDenseText) {
  const std::string specials[] = {"\r\n", "\r", "\r\r\n", "\r\r", "\n\r"};
  std::mt19937_64 random(52);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::string& special : specials) {
      for (const std::size_t edge : {std::size_t{64}, std::size_t{128}}) {
        for (std::size_t at = edge - 6; at <= edge + 6; ++at) {
          std::string text = DenseText(random, 250);
          // Digits on both sides, so that a lone CR joins two runs.
          text.replace(at - 5, 10, std::string(10, '4'));
          const std::string bytes = text.substr(0, at) + special + text.substr(at);
          const std::string what = "special at " + std::to_string(at);
          ExpectSameScan(kernel, bytes, {}, 0, what);
          ExpectSameScan(kernel, bytes, {at}, 0, what + ", read ends before");
          ExpectSameScan(kernel, bytes, {at + 1}, 0, what + ", read ends inside");
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        }
      }
    }
  }
}

// Blocks that are digits but for CRs: once the CRs are dropped, their runs
// join the runs of the blocks on either side.
TEST(ScanKernelTest, BlocksOfDigitsAndLoneCrs) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t digits = 1; digits <= 8; ++digits) {
      for (std::size_t before = 1; before <= 6; ++before) {
        std::string block(64, '\r');
        for (std::size_t i = 0; i < digits; ++i) block[(i * 61) / digits] = '2';
        const std::string bytes = std::string(64 - before, 'y') + std::string(before, '1') + block + "333\n";
        const std::string what = std::to_string(digits) + " digits among CRs after " + std::to_string(before);
        ExpectSameScan(kernel, bytes, {}, 0, what);
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, std::to_string(before + digits + 3)) << kernel.name << ", " << what;
      }
    }
  }
}

// Long stretches of dense text in pieces of every size up to past two blocks.
TEST(ScanKernelTest, DenseTextInReadsOfEverySize) {
  std::mt19937_64 random(53);
  for (const scan::NamedKernel& kernel : Kernels()) {
    const std::string bytes = DenseText(random, 3000);
    const std::string expected = ReferenceOutput(bytes);
    for (std::size_t piece = 1; piece <= 140; ++piece) {
      std::vector<std::size_t> cuts;
      for (std::size_t cut = piece; cut < bytes.size(); cut += piece) cuts.push_back(cut);
      ExpectSameScan(kernel, bytes, cuts, piece % 64, "pieces of " + std::to_string(piece));
    }
    EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, expected) << kernel.name;
  }
}

TEST(ScanKernelTest, EveryByteValueAtEveryPositionOfABlock) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (int value = 0; value < 256; ++value) {
      std::string bytes(64, '4');
      for (std::size_t at = 0; at < 64; at += 9) bytes[at] = static_cast<char>(value);
      ExpectSameScan(kernel, bytes + "\n" + bytes, {}, 0, "byte " + std::to_string(value));
    }
  }
}

// The bytes that a vector kernel measures at a time; no header names it.
constexpr std::size_t kBlock = 64;
// The shortest run that the nested measure of whole blocks refuses.
constexpr std::size_t kLongRun = std::size_t{scan::tests::kMostNested} + 1;

// count digits, not all alike, so that a measure that takes a wrong byte shows.
std::string Digits(std::size_t count, std::size_t seed = 0) {
  std::string digits(count, '0');
  for (std::size_t i = 0; i < count; ++i) digits[i] = static_cast<char>('0' + (i * 7 + seed) % 10);
  return digits;
}

// Runs from the shortest that the nested measure refuses to 200 digits,
// starting at every place of a block, in a line with a shorter run before
// it; the line ends at the run, a byte later or much later, with LF or CR LF,
// and the lines on either side have runs of their own. Whole, and with a
// read that ends inside the run.
TEST(ScanKernelTest, LongRunsAtEveryPlaceOfABlock) {
  const std::string tails[] = {"\n", "x\r\n", "x12x" + std::string(70, 'y') + "\n"};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t run = kLongRun; run <= 200; run += run < kLongRun + 24 ? 1 : 9) {
      for (std::size_t start = kBlock; start < 2 * kBlock; ++start) {
        std::string lead = "123\n" + std::string(start - 4, 'a');
        lead.replace(start - 3, 2, "55");
        for (const std::string& tail : tails) {
          const std::string bytes = lead + Digits(run, start) + tail + "77\n";
          const std::string what = std::to_string(run) + " digits at " + std::to_string(start) + ", then " +
                                   std::to_string(tail.size());
          ExpectSameScan(kernel, bytes, {}, 0, what);
          ExpectSameScan(kernel, bytes, {start + run / 2}, 0, what + ", read split in the run");
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, "3" + std::to_string(run) + "2") << kernel.name << ", " << what;
        }
      }
    }
  }
}

// Two and three runs longer than the nested measure takes in one block, at
// every place of it, apart by a letter or an LF: a block holds at most three.
TEST(ScanKernelTest, TwoAndThreeLongRunsInABlock) {
  const std::size_t kFirsts[] = {kLongRun, kLongRun + 1, kLongRun + 5};
  const std::size_t kSeconds[] = {kLongRun, kLongRun + 2};
  const std::size_t kThirds[] = {0, kLongRun, kLongRun + 1};
  const std::string separators[] = {"x", "\n"};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t first : kFirsts) {
      for (const std::size_t second : kSeconds) {
        for (const std::size_t third : kThirds) {
          for (const std::string& one : separators) {
            for (const std::string& two : separators) {
              for (std::size_t start = 0; start < kBlock; ++start) {
                std::string bytes = "9\n" + std::string(kBlock + start - 2, 'q') + Digits(first, 1) + one + Digits(second, 2);
                if (third != 0) bytes += two + Digits(third, 3);
                bytes += "z\n4444\n";
                const std::string what = std::to_string(first) + one + std::to_string(second) + two +
                                         std::to_string(third) + " at " + std::to_string(start);
                ExpectSameScan(kernel, bytes, {}, 0, what);
                EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
              }
            }
          }
        }
      }
    }
  }
}

// Long runs that end around a block edge, one that is a line of its own and
// one after text, read whole and in reads that end at the run's start,
// inside it, at its last digit and just after it.
TEST(ScanKernelTest, LongRunsAcrossBlockAndReadEdges) {
  const std::size_t kRuns[] = {kLongRun, kLongRun + 1, 31, kBlock - 1, kBlock, kBlock + 1, 100, 2 * kBlock + 1, 200};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t run : kRuns) {
      for (std::size_t end = 4 * kBlock - 20; end <= 4 * kBlock + 20; ++end) {
        for (const char before : {'\n', 'x'}) {
          std::string bytes = std::string(end - run, 'w');
          bytes[end - run - 1] = before;
          bytes += Digits(run) + "\n5\n";
          const std::string what = std::to_string(run) + " digits ending at " + std::to_string(end);
          for (const std::size_t cut : {end - run, end - run / 2, end - 1, end, end + 1}) {
            ExpectSameScan(kernel, bytes, {cut}, 0, what + ", read ends at " + std::to_string(cut));
          }
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        }
      }
    }
  }
}

// Pieces of 1 to 8 digits that lone CRs (one or two) join into a run of 17 to
// about 60 ending at every place around a block edge, and a CR at the last
// byte of a block with an LF or a digit at the first of the next.
TEST(ScanKernelTest, LoneCrsJoinShortRunsIntoLongOnesAtBlockEdges) {
  std::mt19937_64 random(58);
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t joined = kLongRun - 1; joined <= 60; joined += 3) {
      std::string run;
      for (std::size_t digits = 0; digits < joined;) {
        const std::size_t piece = 1 + random() % 8;
        run += Digits(piece < joined - digits ? piece : joined - digits, digits);
        digits += piece;
        if (digits < joined) run += random() % 3 == 0 ? "\r\r" : "\r";
      }
      for (std::size_t end = 2 * kBlock - 10; end <= 2 * kBlock + 10; ++end) {
        const std::string bytes = std::string(end - run.size(), 'k') + run + "x1\r\n22\n";
        const std::string what = std::to_string(joined) + " joined digits ending at " + std::to_string(end);
        ExpectSameScan(kernel, bytes, {}, 0, what);
        ExpectSameScan(kernel, bytes, {end - run.size() / 2}, 0, what + ", read split");
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, std::to_string(joined) + "2") << kernel.name << ", " << what;
      }
    }
    for (const std::string next : {"\n", "5\n", "\r\n", "\r5\n"}) {
      for (std::size_t digits = 0; digits <= kLongRun + 2; ++digits) {
        const std::string bytes = std::string(kBlock - 1 - digits, 'p') + Digits(digits) + "\r" + next + "7\n";
        ExpectSameScan(kernel, bytes, {}, 0, "CR at a block's end after " + std::to_string(digits));
        ExpectSameScan(kernel, bytes, {kBlock}, 0, "CR at a read's end after " + std::to_string(digits));
      }
    }
  }
}

// Lines that are each one number of 1 to 70 digits, as files of ids and
// timestamps are, after a lead of every length, so that the numbers start at
// every place of a block; LF and CR LF.
TEST(ScanKernelTest, LinesThatAreOneNumberAtEveryPlace) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t digits = 1; digits <= 70; ++digits) {
      for (const std::string lineEnd : {"\n", "\r\n"}) {
        std::string numbers;
        for (std::size_t line = 0; line < 6; ++line) numbers += Digits(digits + line % 2, line) + lineEnd;
        for (std::size_t lead = 0; lead < kBlock; ++lead) {
          const std::string bytes = (lead == 0 ? "" : std::string(lead - 1, 'n') + "\n") + numbers;
          const std::string what = std::to_string(digits) + " digits a line after " + std::to_string(lead);
          ExpectSameScan(kernel, bytes, {}, 0, what);
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        }
      }
    }
  }
}

// Blocks of lines that are one number each, of 1 to 70 digits, so from 32
// LFs a block to none, after a line whose run longer than the marks count
// puts the kernels in their loop of any runs, and whose last digits, 0 to
// 70 of them, the first number carries on; LF and CR LF; as they are, with a
// byte 26 inside, with a lone CR that joins two numbers, and with one line
// end of the other kind; the last number left open. Whole, and read in
// pieces cut inside the first number, on a block's edge and a byte after it.
TEST(ScanKernelTest, BlocksOfLinesThatAreOneNumber) {
  const std::size_t longRun = static_cast<std::size_t>(scan::tests::kMostNested) + 4;
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t digits = 1; digits <= 70; ++digits) {
      for (const std::string lineEnd : {"\n", "\r\n"}) {
        std::string numbers;
        std::size_t joined = 0;  // where the second line's end begins
        for (std::size_t line = 0; numbers.size() < 5 * kBlock; ++line) {
          numbers += Digits(digits + line % 2, line);
          if (line == 1) joined = numbers.size();
          numbers += lineEnd;
        }
        numbers += Digits(digits, 9);
        const std::string variants[] = {
            numbers,
            std::string(numbers).replace(3 * kBlock + digits % kBlock, 1, "\x1A"),
            // The CR alone, its LF gone: the two numbers are one.
            std::string(numbers).erase(joined + lineEnd.size() - 1, 1).replace(joined, 1, "\r"),
            // One line end of the other kind among them.
            std::string(numbers).replace(joined, lineEnd.size(), lineEnd.size() == 1 ? "\r\n" : "\n"),
        };
        for (std::size_t lead = 0; lead < kBlock; lead += 9) {
          for (const std::size_t carried : {std::size_t{0}, std::size_t{9}, std::size_t{70}}) {
            const std::string before =
                std::string(lead, 'n') + "\n" + "x" + Digits(longRun) + "x" + Digits(carried, 3);
            for (std::size_t variant = 0; variant < std::size(variants); ++variant) {
              const std::string bytes = before + variants[variant];
              const std::string what = std::to_string(digits) + " digits a line, " + std::to_string(carried) +
                                       " carried after " + std::to_string(lead) + ", variant " + std::to_string(variant) +
                                       (lineEnd.size() == 2 ? ", CR LF" : "");
              ExpectSameScan(kernel, bytes, {}, 0, what);
              const std::size_t edge = (bytes.size() / 2) / kBlock * kBlock;
              const std::size_t inside = std::min(before.size() + digits / 2, edge - 1);
              ExpectSameScan(kernel, bytes, {inside, edge, edge + 1}, 0, what + ", in pieces");
              EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
            }
          }
        }
      }
    }
  }
}

// A line whose run reaches the end of a block and goes on for 0 to 40 digits
// in the next, where the line ends at once, after shorter runs or after more
// lines' worth of bytes; and a line whose longest run is in the first block
// and ends there, beaten or not by a run in the next.
TEST(ScanKernelTest, TheCarriedRunOfALineThatEndsInTheNextBlock) {
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t before = 1; before <= 40; ++before) {
      for (std::size_t after = 0; after <= 40; after += after < 4 ? 1 : 3) {
        for (const std::string& rest : {std::string("\n"), std::string("x12\n3\n"), "y" + Digits(before + 1) + "\n"}) {
          const std::string bytes = "1\n" + std::string(kBlock - 2 - before, 'r') + Digits(before + after) + rest;
          const std::string what = std::to_string(before) + " + " + std::to_string(after) + " digits";
          ExpectSameScan(kernel, bytes, {}, 0, what);
          ExpectSameScan(kernel, bytes, {kBlock}, 0, what + ", read ends at the block");
          EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
        }
      }
      const std::string early = "r" + Digits(before) + std::string(kBlock - 1 - before, 's');
      for (std::size_t later = before - 1; later <= before + 1; ++later) {
        const std::string bytes = early + "t" + Digits(later) + "t\n6\n";
        const std::string expected = std::to_string(before > later ? before : later) + "1";
        EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, expected) << kernel.name << ", " << before << " then " << later;
        ExpectSameScan(kernel, bytes, {kBlock + 1}, 0, "early run " + std::to_string(before));
      }
    }
  }
}

// Lines of one result digit each, and lines of two-digit results with runs
// of 8 or more, which kernels may hold before they write them, at rooms from
// the least a scan takes to a few blocks' worth; the output buffer is exactly
// the room, so a write past it is caught under ASan.
TEST(ScanKernelTest, ShortOutputRoomStopsWithoutLosingAResult) {
  std::mt19937_64 random(44);
  std::string shortLines;
  for (int line = 0; line < 3000; ++line) shortLines += std::string(random() % 4, '3') + "\n";
  shortLines += std::string(300, '1');
  std::string longRuns;
  for (int line = 0; line < 3000; ++line) {
    longRuns += std::string(10 + random() % 7, static_cast<char>('0' + random() % 10)) + ",";
    longRuns += std::string(random() % 5, '7') + "\n";
  }
  const std::size_t kRooms[] = {scan::kScanRoom,       scan::kScanRoom + 1,   scan::kScanRoom + 127,
                                scan::kScanRoom + 128, scan::kScanRoom + 129, scan::kScanRoom + 383,
                                scan::kScanRoom + 384, scan::kScanRoom + 640};
  for (const std::string* bytes : {&shortLines, &longRuns}) {
    const std::string expected = ReferenceOutput(*bytes);
    for (const scan::NamedKernel& kernel : Kernels()) {
      for (const std::size_t room : kRooms) {
        EXPECT_EQ(Scan(kernel.kernel, *bytes, {}, 0, room).output, expected) << kernel.name << " room " << room;
      }
    }
  }
}

// The carried counts are 64-bit in every kernel: a run already past 2^31 - 1
// when a read ends goes on growing in the next one.
TEST(ScanKernelTest, RunsCarriedPastThirtyTwoBits) {
  const std::size_t kDigits[] = {1, 63, 64, 65, 200};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t digits : kDigits) {
      scan::LineScanState state{RunLength{2147483647} - 5, 7, true};
      const std::string bytes = std::string(digits, '0') + "\r\n";
      std::uint8_t out[4096];
      const scan::ScanOutcome outcome = kernel.kernel(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                      bytes.size(), state, out, sizeof out);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), outcome.written),
                std::to_string(2147483647LL - 5 + static_cast<long long>(digits)))
          << kernel.name << ", " << digits;
    }
  }
}

// A run of every length up to one past the shortest long run, ending at every
// place of a block, in a line whose earlier run is one digit shorter; the line
// ends at the run, with CR LF, or after a letter and a digit. Whole, and with
// a read that ends inside the run.
TEST(ScanKernelTest, EveryRunOfUpToALongOneEndingAtEveryPlaceOfABlock) {
  const std::string tails[] = {"\n", "\r\n", "x7\n"};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (std::size_t run = 1; run <= kLongRun + 1; ++run) {
      for (std::size_t end = kBlock; end < 2 * kBlock; ++end) {
        std::string bytes = "5\n" + std::string(end + kBlock - run - 2, 'a');
        bytes.replace(4, run - 1, Digits(run - 1, 3));
        bytes += Digits(run, end);
        for (const std::string& tail : tails) {
          const std::string line = bytes + tail + "66\n";
          const std::string what = std::to_string(run) + " digits ending at " + std::to_string(end) + ", then " +
                                   std::to_string(tail.size());
          ExpectSameScan(kernel, line, {}, 0, what);
          ExpectSameScan(kernel, line, {bytes.size() - run / 2 - 1}, 0, what + ", read split in the run");
          EXPECT_EQ(Scan(kernel.kernel, line, {}, 0).output, "1" + std::to_string(run) + "2")
              << kernel.name << ", " << what;
        }
      }
    }
  }
}

// The most long runs that one block touches: one carried in that ends at its
// first bytes, three inside, and one that goes on into the next block, apart
// by a letter, an LF or a lone CR (which joins the runs on either side).
TEST(ScanKernelTest, FiveLongRunsAboutOneBlock) {
  const char separators[] = {'x', '\n', '\r'};
  for (const scan::NamedKernel& kernel : Kernels()) {
    for (const std::size_t inside : {kLongRun, kLongRun + 1}) {
      // The last run starts inside the block, which begins at 2 * kBlock.
      for (std::size_t carried = 0; carried + 3 * (inside + 1) + 1 < kBlock; ++carried) {
        for (const char one : separators) {
          for (const char two : separators) {
            std::string bytes = "8\n" + std::string(kBlock - 3, 'b') + "y" + Digits(kBlock + carried, 1);
            for (const char separator : {one, two, one}) bytes += separator + Digits(inside, bytes.size());
            bytes += two + Digits(3 * kBlock - bytes.size() + 9, 4) + "\n";
            const std::string what = std::to_string(carried) + " carried, " + std::to_string(inside) + " inside, " +
                                     std::to_string(one) + "/" + std::to_string(two);
            ExpectSameScan(kernel, bytes, {}, 0, what);
            ExpectSameScan(kernel, bytes, {2 * kBlock}, 0, what + ", read split at the block");
            EXPECT_EQ(Scan(kernel.kernel, bytes, {}, 0).output, ReferenceOutput(bytes)) << kernel.name << ", " << what;
          }
        }
      }
    }
  }
}

TEST(ScanKernelTest, ThisProcessorGetsAVectorKernel) {
  const std::vector<scan::NamedKernel> kernels = Kernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.front().name, "scalar");
#if defined(__x86_64__)
  EXPECT_GE(kernels.size(), 2U);
#endif
}

}  // namespace
}  // namespace digitrun
