#include "cipher/file_cript.h"

#include "bridge/call_progress.h"
#include "cipher/read_ahead.h"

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

// Short keys are repeated up to this length, so the inner loop runs over long stretches.
constexpr size_t kMinPattern = 64 * 1024;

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

// Sixteen bytes that the compiler adds lane by lane, modulo 256 each: one SIMD instruction
// where the processor has them, plain byte arithmetic elsewhere.
typedef uint8_t Lanes __attribute__((vector_size(16)));
constexpr size_t kLaneBytes = sizeof(Lanes);

/// bytes[i] += addends[i] modulo 256, four vectors a step.
void AddBytes(uint8_t* bytes, const uint8_t* addends, size_t size) {
  size_t i = 0;
  for (; i + 4 * kLaneBytes <= size; i += 4 * kLaneBytes) {
    for (size_t lane = i; lane < i + 4 * kLaneBytes; lane += kLaneBytes) {
      Lanes a;
      Lanes b;
      std::memcpy(&a, bytes + lane, kLaneBytes);
      std::memcpy(&b, addends + lane, kLaneBytes);
      a += b;
      std::memcpy(bytes + lane, &a, kLaneBytes);
    }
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
NativePath WritableTarget(const NativePath& destination, File& source) {
  if (destination.empty()) RaiseFileError("Cannot create", destination, "The path is empty");
  const NativePath target = ResolvedPath(destination).value_or(destination);
  // The source by another name (a hard link, a symbolic link, the same path): writing would
  // destroy what is being read.
  if (const std::optional<FileIdentity> existing = IdentityOf(target);
      existing && existing == source.Identity()) {
    RaiseFileError("Cannot create", destination, "It is the file being read");
  }
  return target;
}

void Transform(const NativePath& source, const NativePath& destination, const std::string& key,
               Direction direction) {
  if (key.empty()) throw Error("The cipher key is empty");
  File input = File::OpenForReading(source);
  if (!input) RaiseFileError("Cannot open", source, input.OpenError());
  const NativePath target = WritableTarget(destination, input);
  TemporaryFile output(target);
  if (!output.created()) RaiseFileError("Cannot create", destination, output.error());

  const std::vector<uint8_t> pattern = AddendPattern(key, direction);
  size_t position = 0;
  CallProgress* progress = CallProgress::OfThisCall();
  if (progress != nullptr) progress->SetBytesTotal(input.Size().value_or(0));
  {
    // The next blocks are read while this one is transformed and written.
    ReadAhead blocks(input);
    for (;;) {
      const ReadAhead::Block block = blocks.Next();
      if (block.size == 0) break;
      if (block.size < 0) RaiseFileError("Cannot read", source, block.error);
      const auto size = static_cast<size_t>(block.size);
      position = AddPattern(block.data, size, pattern, position);
      if (!output.file().WriteAll(block.data, size)) {
        RaiseFileError("Cannot write", destination, LastSystemError());
      }
      if (progress != nullptr) {
        progress->AddBytes(size);
        progress->Checkpoint();  // stopped: the temporary goes, the destination stays as it was
      }
    }
  }
  if (!output.Finish()) RaiseFileError("Cannot write", destination, output.error());
  input.Close();
  if (!output.PutInPlace(target)) RaiseFileError("Cannot replace", destination, output.error());
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void CriptFile(const NativePath& source, const NativePath& destination, const std::string& key) {
  Transform(source, destination, key, Direction::kEncrypt);
}

void DeCriptFile(const NativePath& source, const NativePath& destination, const std::string& key) {
  Transform(source, destination, key, Direction::kDecrypt);
}

std::string DefaultCipherKey() {
  const std::optional<std::string> key = Setting("cipher_key");
  if (!key || key->empty()) {
    constexpr char kNotSet[] =
        "The default cipher key is not set: give the call a key, or set the environment "
        "variable DORVANE_CIPHER_KEY";
    const NativePath settings = SettingsFile();
    if (settings.empty()) throw Error(std::string(kNotSet) + " to 12 hexadecimal characters");
    RaisePathError(std::string(kNotSet) + " or cipher_key in \"", FullPath(settings),
                   "\" to 12 hexadecimal characters");
  }
  if (key->size() != 12 || !std::all_of(key->begin(), key->end(), IsHexDigit)) {
    // A mistyped key may be the real one: it stays out of the message.
    RaiseSecretSettingError("cipher_key", "12 hexadecimal characters (0-9, A-F)");
  }
  return *key;
}

}  // namespace dorvane
