// Replays the fuzzer's seed corpus and every input that ever failed, in every
// build, with or without libFuzzer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "differential_check.h"

namespace digitrun::fuzz {
namespace {

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // Names that start with a dot are left out, so a placeholder file in an otherwise empty
    // directory does not count as an input in ReplayAll.
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  return files;
}

void ReplayAll(const std::filesystem::path& directory) {
  const std::vector<std::filesystem::path> files = FilesIn(directory);
  // Without this, a directory with no inputs would pass with nothing checked.
  ASSERT_FALSE(files.empty()) << "no inputs in " << directory;
  for (const std::filesystem::path& file : files) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(file));
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that gives fewer bytes than the file's size sets the fail bit, so a partly read input
    // is not replayed. An empty file reads zero bytes and goes on.
    ASSERT_TRUE(stream) << file;
    // EXPECT rather than ASSERT, so the files after a mismatch are still replayed.
    EXPECT_EQ(CheckOneInput(bytes.data(), bytes.size()), "") << file;
  }
}

TEST(FuzzReplayTest, SeedCorpus) { ReplayAll(DIGITRUN_FUZZ_DATA_DIR "/corpus"); }

TEST(FuzzReplayTest, InputsThatOnceFailed) { ReplayAll(DIGITRUN_FUZZ_DATA_DIR "/regressions"); }

}  // namespace
}  // namespace digitrun::fuzz
