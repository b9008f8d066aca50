// Where the items of archives extracted side by side land, claimed archive by archive: two
// archives may be extracted at the same time only when no item of one can meet an item of the
// other, whatever order their items come in.
#pragma once

#include <cstdint>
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

}  // namespace dorvane
