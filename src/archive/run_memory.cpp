/*
 * Decides which found files a run may read and when an archive at a path repeats itself. Protect
 * and Keep fill the lists that MayRead consults, while Handle, Forget and MarkHandled share the
 * set of handled paths. Public methods lock the one non-recursive mutex themselves, so none may
 * call another while holding it.
 */
#include "archive/run_memory.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace dorvane {

void RunMemory::Protect(const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  protected_.push_back(file);
}

std::vector<FileIdentity> RunMemory::Protected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protected_;
}

bool RunMemory::MayRead(const EntryStatus& status) const {
  // Another user's file is theirs: neither read nor deleted.
  if (!status.owned_by_caller) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(protected_.begin(), protected_.end(), status.identity) != protected_.end()) {
    return false;
  }
  // A changed size or modification time gives a different tuple, so a kept file that was rewritten
  // is readable again.
  return kept_.count(RememberedOf(status)) == 0;
}

void RunMemory::Keep(const EntryStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.insert(RememberedOf(status));
}

std::optional<std::string> RunMemory::Handle(const NativeString& path, File& file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handled_paths_.insert(path).second) return std::nullopt;
  }
  // Hashed outside the lock, so other threads need not wait for a whole file to be read. The first
  // visit stored only the path: with unchanged content the second stores the fingerprint and the
  // third is refused.
  const std::optional<Fingerprint> fingerprint = FingerprintOf(file);
  if (!fingerprint || !file.Seek(0, 0)) {
    return "cannot read the file: " + SystemErrorText(LastSystemError());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handled_contents_[path].insert(*fingerprint).second) return "it holds itself";
  return std::nullopt;
}

void RunMemory::Forget(const NativeString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Fingerprints already stored for the path stay.
  handled_paths_.erase(path);
}

void RunMemory::MarkHandled(const NativeString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  handled_paths_.insert(path);
}

bool RunMemory::WasHandled(const NativeString& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_paths_.count(path) != 0;
}

RunMemory::Remembered RunMemory::RememberedOf(const EntryStatus& status) {
  return {status.identity.volume, status.identity.index, status.size, status.modified};
}

std::optional<RunMemory::Fingerprint> RunMemory::FingerprintOf(File& file) {
  uint64_t size = 0;
  uint64_t hash = 0xcbf29ce484222325;
  // Eight bytes a step: a found archive can be large. (On the heap: hosts call with small
  // stacks.)
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    const int64_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    const auto count = static_cast<size_t>(got);
    size += count;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, buffer.data() + i, sizeof word);
      hash = (hash ^ word) * 0x100000001b3;
      // Multiplication carries only upwards; this shift brings high bits back down.
      hash ^= hash >> 29;
    }
    // The rest of a read: 20 bytes make two words and four single bytes.
    for (; i < count; ++i) hash = (hash ^ buffer[i]) * 0x100000001b3;
  }
  return Fingerprint{size, hash};
}

}  // namespace dorvane
