#include "cipher/file_cript.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/temporary_file.h"

namespace dorvane {
namespace {

enum class Direction { kEncrypt, kDecrypt };

constexpr size_t kBlock = 256 * 1024;
// Short keys are repeated up to this length, so the inner loop runs over long stretches.
constexpr size_t kMinPattern = 64 * 1024;
constexpr size_t kPageSize = 4096;

uint8_t* PageAligned(uint8_t* memory) {
  const auto address = reinterpret_cast<uintptr_t>(memory);
  return memory + ((kPageSize - address % kPageSize) % kPageSize);
}

/// The key as bytes to add, repeated a whole number of times: its period stays the key's
/// length, so the byte at offset n still meets key position n mod L.
std::vector<uint8_t> AddendPattern(const std::string& key, Direction direction) {
  std::vector<uint8_t> addends;
  for (char c : key) {
    const auto k = static_cast<uint8_t>(c);
    addends.push_back(direction == Direction::kEncrypt ? k : static_cast<uint8_t>(256 - k));
  }
  const size_t repeats = (kMinPattern + key.size() - 1) / key.size();
  std::vector<uint8_t> pattern;
  pattern.reserve(repeats * addends.size());
  for (size_t i = 0; i < repeats; ++i)
    pattern.insert(pattern.end(), addends.begin(), addends.end());
  return pattern;
}

/// bytes[i] += addends[i] modulo 256, eight bytes at a time: the low seven bits of each byte
/// are added without a carry into the next byte, and the top bit is put back by exclusive or.
void AddBytes(uint8_t* bytes, const uint8_t* addends, size_t size) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, bytes + i, sizeof a);
    std::memcpy(&b, addends + i, sizeof b);
    const uint64_t sum = ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
    std::memcpy(bytes + i, &sum, sizeof sum);
  }
  for (; i < size; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + addends[i]);
}

/// Adds the pattern to the bytes, starting at the pattern's position; answers the position
/// after them.
size_t AddPattern(uint8_t* bytes, size_t size, const std::vector<uint8_t>& pattern,
                  size_t position) {
  while (size > 0) {
    const size_t stretch = std::min(size, pattern.size() - position);
    AddBytes(bytes, pattern.data() + position, stretch);
    bytes += stretch;
    size -= stretch;
    position = (position + stretch) % pattern.size();
  }
  return position;
}

/// Where the output goes: the destination, through any symbolic link to its file. Raises the
/// file-creation error when no file may be made there.
std::string WritableTarget(const std::string& destination, File& source) {
  if (destination.empty()) RaiseFileError("Cannot create", destination, "The path is empty");
  const std::string target = ResolvedPath(destination).value_or(destination);
  // The source by another name (a hard link, a symbolic link, the same path): writing would
  // destroy what is being read.
  if (const std::optional<FileIdentity> existing = IdentityOf(target);
      existing && existing == source.Identity()) {
    RaiseFileError("Cannot create", destination, "It is the file being read");
  }
  return target;
}

void Transform(const std::string& source, const std::string& destination, const std::string& key,
               Direction direction) {
  if (key.empty()) throw Error("The cipher key is empty");
  File input = File::OpenForReading(source);
  if (!input) RaiseFileError("Cannot open", source, input.OpenError());
  const std::string target = WritableTarget(destination, input);
  TemporaryFile output(target);
  if (!output.created()) RaiseFileError("Cannot create", destination, output.error());

  const std::vector<uint8_t> pattern = AddendPattern(key, direction);
  // Page-aligned, the system copies between the buffer and its cache at full speed.
  std::vector<uint8_t> storage(kBlock + kPageSize);
  uint8_t* const block = PageAligned(storage.data());
  size_t position = 0;
  for (;;) {
    const int64_t got = input.Read(block, kBlock);
    if (got == 0) break;
    if (got < 0) RaiseFileError("Cannot read", source, LastSystemError());
    const auto size = static_cast<size_t>(got);
    position = AddPattern(block, size, pattern, position);
    if (!output.file().WriteAll(block, size)) {
      RaiseFileError("Cannot write", destination, LastSystemError());
    }
  }
  if (!output.file().Close()) RaiseFileError("Cannot write", destination, LastSystemError());
  input.Close();
  if (!output.PutInPlace(target)) RaiseFileError("Cannot replace", destination, LastSystemError());
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void CriptFile(const std::string& source, const std::string& destination, const std::string& key) {
  Transform(source, destination, key, Direction::kEncrypt);
}

void DeCriptFile(const std::string& source, const std::string& destination,
                 const std::string& key) {
  Transform(source, destination, key, Direction::kDecrypt);
}

std::string DefaultCipherKey() {
  const std::optional<std::string> key = Setting("cipher_key");
  if (!key || key->empty()) throw Error("The default cipher key is not set");
  if (key->size() != 12 || !std::all_of(key->begin(), key->end(), IsHexDigit)) {
    throw Error("The default cipher key must be 12 hexadecimal characters");
  }
  return *key;
}

}  // namespace dorvane
