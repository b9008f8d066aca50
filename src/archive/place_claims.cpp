#include "archive/place_claims.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace dorvane {
namespace {

uint64_t Mixed(uint64_t hash) {
  // Keys differ mostly near their end: the last bytes must reach every bit of the hash.
  hash ^= hash >> 31;
  hash *= 0x7fb5d329728ea185;
  return hash ^ (hash >> 27);
}

/// The hash of a place's key (FNV-1a over its code units, then mixed); on_folder is given the
/// hash of each folder it needs, its leading parts, on the way.
template <class OnFolder>
uint64_t HashPlace(std::basic_string_view<NativeChar> key, OnFolder&& on_folder) {
  uint64_t hash = 0xcbf29ce484222325;
  for (const NativeChar c : key) {
    if (c == NativeChar('/')) on_folder(Mixed(hash));
    hash = (hash ^ static_cast<std::make_unsigned_t<NativeChar>>(c)) * 0x100000001b3;
  }
  return Mixed(hash);
}

void SortUnique(std::vector<uint64_t>& hashes) {
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace

void PlaceClaims::Split(const std::vector<NativeString>& places, std::vector<uint64_t>& files,
                        std::vector<uint64_t>& folders) {
  for (const NativeString& place : places) {
    files.push_back(HashPlace(place, [&folders](uint64_t folder) { folders.push_back(folder); }));
  }
  SortUnique(folders);
}

bool PlaceClaims::ClaimApart(const std::vector<NativeString>& places) {
  std::vector<uint64_t> files;
  std::vector<uint64_t> folders;
  if (std::any_of(places.begin(), places.end(), [](const auto& key) { return key.empty(); })) {
    return false;  // the output directory itself
  }
  Split(places, files, folders);
  const size_t given = files.size();
  SortUnique(files);
  if (files.size() != given) return false;  // one file twice
  for (const uint64_t file : files) {
    if (files_.count(file) != 0 || folders_.count(file) != 0 ||
        std::binary_search(folders.begin(), folders.end(), file)) {
      return false;
    }
  }
  for (const uint64_t folder : folders) {
    if (files_.count(folder) != 0) return false;
  }
  files_.insert(files.begin(), files.end());
  for (const uint64_t folder : folders) ++folders_[folder];
  return true;
}

void PlaceClaims::Claim(const std::vector<NativeString>& places) {
  std::vector<uint64_t> files;
  std::vector<uint64_t> folders;
  Split(places, files, folders);
  files_.insert(files.begin(), files.end());
  for (const uint64_t folder : folders) ++folders_[folder];
}

void PlaceClaims::Release(const std::vector<NativeString>& places) {
  std::vector<uint64_t> files;
  std::vector<uint64_t> folders;
  Split(places, files, folders);
  for (const uint64_t file : files) files_.erase(file);
  for (const uint64_t folder : folders) {
    const auto claimed = folders_.find(folder);
    if (claimed != folders_.end() && --claimed->second == 0) folders_.erase(claimed);
  }
}

void PlaceHashes::Add(const NativeString& key) {
  key_folders_.clear();
  files_.push_back(HashPlace(key, [this](uint64_t folder) { key_folders_.push_back(folder); }));
  // A folder's files mostly come one after another: their folders are kept once for them.
  if (key_folders_.empty() || key_folders_.back() == last_parent_) return;
  folders_.insert(folders_.end(), key_folders_.begin(), key_folders_.end());
  last_parent_ = key_folders_.back();
}

bool PlaceHashes::Apart() {
  std::sort(files_.begin(), files_.end());
  if (std::adjacent_find(files_.begin(), files_.end()) != files_.end()) return false;
  return std::none_of(folders_.begin(), folders_.end(), [this](uint64_t folder) {
    return std::binary_search(files_.begin(), files_.end(), folder);
  });
}

}  // namespace dorvane
