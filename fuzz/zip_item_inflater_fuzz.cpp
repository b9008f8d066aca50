// Bytes as a zip item's deflate data: where our decoder finds them whole (a valid stream that
// ends with the data), a zip of that one item, with the size and CRC-32 it decoded to, is read
// by the engine, which must extract it alike and report nothing; and the bound on the size is
// held exactly.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/zip_item_inflater.h"
#include "archive_file_extraction.h"
#include "work_directory.h"

namespace {

namespace fs = std::filesystem;

void Put(std::string& out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// A zip of one deflated item "a" of that data, size and CRC-32.
std::string ZipOf(const uint8_t* data, size_t packed, uint64_t size, uint32_t crc) {
  std::string zip;
  Put(zip, 0x04034b50, 4), Put(zip, 20, 2), Put(zip, 0, 2), Put(zip, 8, 2);
  Put(zip, 0, 2), Put(zip, 0x21, 2), Put(zip, crc, 4), Put(zip, packed, 4), Put(zip, size, 4);
  Put(zip, 1, 2), Put(zip, 0, 2);
  zip += 'a';
  zip.append(reinterpret_cast<const char*>(data), packed);
  const size_t directory = zip.size();
  Put(zip, 0x02014b50, 4), Put(zip, 20, 2), Put(zip, 20, 2), Put(zip, 0, 2), Put(zip, 8, 2);
  Put(zip, 0, 2), Put(zip, 0x21, 2), Put(zip, crc, 4), Put(zip, packed, 4), Put(zip, size, 4);
  Put(zip, 1, 2), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 0, 2);
  Put(zip, 0x20, 4), Put(zip, 0, 4);
  zip += 'a';
  const size_t directory_size = zip.size() - directory;
  Put(zip, 0x06054b50, 4), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 1, 2), Put(zip, 1, 2);
  Put(zip, directory_size, 4), Put(zip, directory, 4), Put(zip, 0, 2);
  return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<dorvane::ZipItemInflater> inflater = dorvane::ZipItemInflater::New();
  static dorvane::fuzz::WorkDirectory work("dorvane-zip-item-inflater-fuzz-");
  if (!inflater) return 0;
  const std::span<const uint8_t> packed(data, size);
  std::vector<uint8_t> out;
  const auto inflated = inflater->InflateWhole(packed, dorvane::ZipItemInflater::kMaxItemSize, out);
  if (!inflated) return 0;
  const std::string expected(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(inflated->size));
  // Whole within its own size, not within one byte less.
  const auto exact = inflater->InflateWhole(packed, inflated->size, out);
  if (!exact || exact->size != inflated->size || exact->crc != inflated->crc ||
      std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(exact->size)) != expected) {
    std::abort();
  }
  if (inflated->size > 0 && inflater->InflateWhole(packed, inflated->size - 1, out)) std::abort();

  for (const auto& entry : fs::directory_iterator(work.path())) fs::remove_all(entry.path());
  {
    std::ofstream zip(work.path() / "in.zip", std::ios::binary);
    const std::string bytes = ZipOf(data, size, inflated->size, inflated->crc);
    zip.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::vector<std::string> failures =
      dorvane::testing::ExtractFoundArchive(work.path().string(), "in.zip");
  std::ifstream item(work.path() / "a", std::ios::binary);
  const std::string extracted{std::istreambuf_iterator<char>(item), std::istreambuf_iterator<char>()};
  if (!failures.empty() || !item || extracted != expected) std::abort();
  return 0;
}
