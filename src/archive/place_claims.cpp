#include "archive/place_claims.h"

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

}  // namespace

bool PlaceClaims::ClaimApart(const std::vector<NativeString>& places) {
  std::unordered_set<uint64_t> files;
  std::unordered_set<uint64_t> folders;
  for (const NativeString& place : places) {
    const std::basic_string_view<NativeChar> key(place);
    if (key.empty()) return false;  // the output directory itself
    for (size_t slash = key.find(NativeChar('/')); slash != key.npos;
         slash = key.find(NativeChar('/'), slash + 1)) {
      folders.insert(HashOf(key.substr(0, slash)));
    }
    if (!files.insert(HashOf(key)).second) return false;
  }
  for (const uint64_t file : files) {
    if (files_.count(file) != 0 || folders_.count(file) != 0 || folders.count(file) != 0) {
      return false;
    }
  }
  for (const uint64_t folder : folders) {
    if (files_.count(folder) != 0) return false;
  }
  files_.merge(files);
  folders_.merge(folders);
  return true;
}

}  // namespace dorvane
