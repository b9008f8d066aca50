// Replays a fuzz target's seeds and saved corpus as an ordinary test, so every build runs the
// inputs that once mattered. DORVANE_FUZZ_INPUT_DIRS lists the directories, '|'-separated.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> Inputs() {
  std::vector<std::filesystem::path> inputs;
  std::stringstream dirs(DORVANE_FUZZ_INPUT_DIRS);
  for (std::string dir; std::getline(dirs, dir, '|');) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() != ".md") {
        inputs.push_back(entry.path());
      }
    }
  }
  return inputs;
}

TEST(FuzzCorpusReplay, EveryInputRunsClean) {
  const std::vector<std::filesystem::path> inputs = Inputs();
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << DORVANE_FUZZ_INPUT_DIRS;
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              0);
  }
}

}  // namespace
