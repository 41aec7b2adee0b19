#include "differential_check.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "line_loop.h"
#include "line_reader.h"
#include "memory_streams.h"
#include "reference_model.h"
#include "result_writer.h"
#include "scan/line_scan.h"

namespace digitrun::fuzz {

namespace {

constexpr IoErrorCode kReadFailure = 1117;  // ERROR_IO_DEVICE, as EIO gives
constexpr IoErrorCode kWriteFailure = kDiskFull;
constexpr std::size_t kFixedHeader = 6;

struct Stage {
  std::size_t readerBuffer;
  std::size_t writerBuffer;
  bool readFails;
  bool writeFails;
  bool brokenPipe;
  std::size_t writesBeforeFailure;
  std::vector<std::size_t> readSizes;
  std::string_view content;
  std::size_t failAt;
};

Stage ParseStage(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kFixedHeader] = {};
  for (std::size_t i = 0; i < kFixedHeader && i < size; ++i) header[i] = data[i];
  Stage stage{
      .readerBuffer = header[0] == 0xFF ? LineReader::kDefaultBufferSize : std::size_t{header[0]} + 1,
      .writerBuffer = header[1],
      .readFails = (header[2] & 0x08) != 0,
      .writeFails = (header[2] & 0x10) != 0,
      .brokenPipe = (header[2] & 0x20) != 0,
      .writesBeforeFailure = header[3] % 8u,
      .readSizes = {},
      .content = {},
      .failAt = 0,
  };
  std::size_t offset = kFixedHeader;
  const std::size_t sizeCount = header[2] & 0x07;
  for (std::size_t i = 0; i < sizeCount && offset < size; ++i, ++offset) {
    stage.readSizes.push_back(data[offset] == 0 ? 1 : data[offset]);
  }
  if (offset < size) {
    stage.content = std::string_view(reinterpret_cast<const char*>(data + offset), size - offset);
  }
  // Up to one past the end, so that the read that would find the end fails too.
  stage.failAt = (std::size_t{header[4]} | std::size_t{header[5]} << 8) % (stage.content.size() + 2);
  return stage;
}

std::string Describe(const Stage& stage) {
  std::string text = "reader buffer " + std::to_string(stage.readerBuffer) + ", writer buffer " +
                     std::to_string(stage.writerBuffer) + ", " + std::to_string(stage.readSizes.size()) +
                     " read sizes, content " + std::to_string(stage.content.size()) + " bytes";
  if (stage.readFails) text += ", read fails at " + std::to_string(stage.failAt);
  if (stage.brokenPipe) text += ", pipe breaks at " + std::to_string(stage.failAt);
  if (stage.writeFails) text += ", write fails after " + std::to_string(stage.writesBeforeFailure);
  return text;
}

// Every kernel this processor runs, fed the content in the stage's pieces,
// must give the model's output too: a run uses only the fastest of them.
std::string CheckKernels(const Stage& stage, const std::string& expected) {
  scan::NamedKernel kernels[scan::kMostKernels];
  const std::size_t count = scan::AvailableKernels(kernels);
  const auto* const data = reinterpret_cast<const std::uint8_t*>(stage.content.data());
  const std::size_t size = stage.content.size();
  std::vector<std::uint8_t> out((size + 1) * ResultWriter::kMaxDigits + scan::kScanRoom);
  for (std::size_t k = 0; k < count; ++k) {
    scan::LineScanState state;
    std::size_t written = 0;
    std::size_t position = 0;
    std::size_t piece = 0;
    bool ended = false;
    while (position < size && !ended) {
      const std::size_t want = stage.readSizes.empty() ? size : stage.readSizes[piece++ % stage.readSizes.size()];
      const std::size_t end = std::min(size, position + want);
      while (position < end && !ended) {
        const scan::ScanOutcome outcome =
            kernels[k].kernel(data + position, end - position, state, out.data() + written, out.size() - written);
        if (outcome.consumed == 0 && !outcome.endOfData) return std::string(kernels[k].name) + " kernel made no progress";
        position += outcome.consumed;
        written += outcome.written;
        ended = outcome.endOfData;
      }
    }
    if (state.lineOpen) {
      written += FormatDecimal(std::max(state.longestRun, state.currentRun), out.data() + written);
    }
    if (std::string(reinterpret_cast<const char*>(out.data()), written) != expected) {
      return std::string(kernels[k].name) + " kernel gives the wrong output: " + Describe(stage);
    }
  }
  return {};
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string CheckOneInput(const std::uint8_t* data, std::size_t size) {
  const Stage stage = ParseStage(data, size);
  if (std::string mismatch = CheckKernels(stage, testing::ReferenceOutput(stage.content)); !mismatch.empty()) {
    return mismatch;
  }
  const bool sourceStops = stage.readFails || stage.brokenPipe;
  testing::MemorySource source(std::string(stage.content), stage.readSizes,
                               sourceStops ? stage.failAt : std::string::npos,
                               stage.brokenPipe ? kBrokenPipe : kReadFailure);
  testing::MemorySink sink(stage.writeFails ? stage.writesBeforeFailure : SIZE_MAX, kWriteFailure);

  // What the model says: the bytes the reader can see, and whether a read fails
  // before a byte 26 or the end of the file ends the input.
  const std::string_view seen = stage.content.substr(0, sourceStops ? stage.failAt : std::string_view::npos);
  const bool readFailure = stage.readFails && !stage.brokenPipe && stage.failAt <= stage.content.size() &&
                           seen.find('\x1A') == std::string_view::npos;
  // After a failed read only lines whose line end was read are finished.
  const std::string expected =
      readFailure ? testing::ReferenceOutput(seen.substr(0, seen.rfind('\n') + 1)) : testing::ReferenceOutput(seen);

  // RunReport's own loop, with checks that stop instead of raising.
  LineReader reader(source, stage.readerBuffer);
  ResultWriter writer(sink, stage.writerBuffer);
  // Every pass, of three checks, takes at least one line; one AtEnd ends them.
  std::size_t checks = 0;
  const std::size_t mostChecks = 3 * stage.content.size() + 1;
  IoErrorCode failure = MeasureLines(reader, writer, [&](IoErrorCode code) {
    return code == kNoError && ++checks <= mostChecks;
  });
  if (checks > mostChecks) return "more passes than bytes: " + Describe(stage);
  const bool completed = failure == kNoError && (failure = writer.Flush()) == kNoError;

  if (completed) {
    if (readFailure) return "the failed read went unreported: " + Describe(stage);
    if (sink.text != expected) return "wrong output \"" + sink.text + "\": " + Describe(stage);
    return {};
  }
  if (!StartsWith(expected, sink.text)) {
    return "output after a failure is not a leading part: " + Describe(stage);
  }
  if (failure == kWriteFailure) {
    if (!stage.writeFails || sink.Writes() != stage.writesBeforeFailure) {
      return "a write failed that should not have: " + Describe(stage);
    }
    // A write is made only for results not yet written.
    if (sink.text.size() == expected.size()) return "a write failed with nothing to write: " + Describe(stage);
    return {};
  }
  if (failure != kReadFailure || !readFailure) {
    return "unexpected failure code " + std::to_string(failure) + ": " + Describe(stage);
  }
  // What the writer still holds is the rest of the finished lines, nothing more.
  if (!stage.writeFails && (writer.Flush() != kNoError || sink.text != expected)) {
    return "results held at the failed read are not those of the finished lines: " + Describe(stage);
  }
  return {};
}

}  // namespace digitrun::fuzz
