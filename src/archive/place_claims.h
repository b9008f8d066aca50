// Where items land, told apart without keeping their keys: the items of archives extracted side
// by side, claimed archive by archive (two archives may be extracted at the same time only when
// no item of one can meet an item of the other, whatever order their items come in), and the
// items of one archive, which may go on several threads only when none can meet another.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/native_path.h"

namespace dorvane {

class PlaceClaims {
 public:
  /// Claims the places of one archive's files (keys as ItemPlaceKey gives them) when none
  /// meets a place claimed before or another of them: the same file twice, or a file where
  /// another needs a folder. Folders may be shared. Claims nothing and gives false otherwise.
  bool ClaimApart(const std::vector<NativeString>& places);
  /// Claims the places whatever they meet: an archive left to be read later, which every
  /// archive after it that meets it must follow.
  void Claim(const std::vector<NativeString>& places);
  /// Gives back what ClaimApart claimed for these places: their archive is done.
  void Release(const std::vector<NativeString>& places);

 private:
  /// The hashes of the files' keys and of the folders they need.
  static void Split(const std::vector<NativeString>& places, std::vector<uint64_t>& files,
                    std::vector<uint64_t>& folders);

  // Places are held by a hash of their key: two keys that share one only look like a meeting,
  // which leaves the archives to be extracted one after the other.
  std::unordered_set<uint64_t> files_;
  std::unordered_map<uint64_t, uint32_t> folders_;  // by the number of claims needing each
};

/// The places of many files at once, as hashes only, so that their keys need not be kept: whether
/// no two are one and none is a file where another needs a folder. Two places of one hash
/// count as one, which only makes the items go in order.
class PlaceHashes {
 public:
  /// Adds a file's place (a key as ItemPlaceKey gives it) and the folders it needs.
  void Add(const NativeString& key);
  /// True when the places added are apart.
  bool Apart();

 private:
  std::vector<uint64_t> files_;
  std::vector<uint64_t> folders_;
  std::vector<uint64_t> key_folders_;  // of the key being added
  std::optional<uint64_t> last_parent_;
};

}  // namespace dorvane
