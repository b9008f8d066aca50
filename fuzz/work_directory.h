// A fuzz target's own scratch directory: made fresh, removed with everything in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace dorvane::fuzz {

class WorkDirectory {
 public:
  explicit WorkDirectory(const std::string& prefix) {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  ~WorkDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  /// Empties the directory, then writes the input file of that name and makes the empty
  /// output directory "out" beside it; the input's path.
  std::filesystem::path FreshInput(const std::string& name, const uint8_t* data, size_t size) {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
    std::filesystem::create_directory(output());
    const std::filesystem::path input = path_ / name;
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return input;
  }
  std::filesystem::path output() const { return path_ / "out"; }
  /// Aborts when the directory holds anything but the input and the output directory: a write
  /// escaped the output.
  void CheckNothingBeside(const std::filesystem::path& input) const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      if (entry.path() != input && entry.path() != output()) std::abort();
    }
  }

 private:
  std::filesystem::path path_;
};

}  // namespace dorvane::fuzz
