#include "archive/place_claims.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace dorvane {
namespace {

uint64_t HashOf(std::basic_string_view<NativeChar> key) {
  // FNV-1a over the code units, then mixed: keys differ mostly near their end.
  uint64_t hash = 0xcbf29ce484222325;
  for (const NativeChar c : key) {
    hash = (hash ^ static_cast<std::make_unsigned_t<NativeChar>>(c)) * 0x100000001b3;
  }
  hash ^= hash >> 31;
  hash *= 0x7fb5d329728ea185;
  return hash ^ (hash >> 27);
}

void SortUnique(std::vector<uint64_t>& hashes) {
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace

void PlaceClaims::Split(const std::vector<NativeString>& places, std::vector<uint64_t>& files,
                        std::vector<uint64_t>& folders) {
  for (const NativeString& place : places) {
    const std::basic_string_view<NativeChar> key(place);
    for (size_t slash = key.find(NativeChar('/')); slash != key.npos;
         slash = key.find(NativeChar('/'), slash + 1)) {
      folders.push_back(HashOf(key.substr(0, slash)));
    }
    files.push_back(HashOf(key));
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

}  // namespace dorvane
