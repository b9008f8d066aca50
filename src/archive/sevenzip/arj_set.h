// An ARJ volume set: ARJ names each volume after the one before and splits an item over
// volumes without the engine joining its parts, so the set is read volume after volume.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/sevenzip/item_extraction.h"

namespace dorvane::sevenzip {

class ArjSet {
 public:
  /// The set of the archive at set_path, whose file is given: empty when it announces no next
  /// volume, else with the volumes found after it by name. The file is left at its start.
  static ArjSet Find(File& file, const std::string& set_path);

  /// The archive announces a next volume.
  bool announced() const { return announced_; }
  const std::vector<std::string>& volume_paths() const { return volume_paths_; }

  /// Extracts the set, volume after volume, from the first volume's handler on (opened as
  /// class_id): an item split over volumes comes out whole. The volumes read and a missing one
  /// go into facts.
  void Extract(const ItemExtraction& items, const Guid& class_id, IInArchive* first, ItemSink& sink,
               VolumeFacts& facts) const;

 private:
  bool announced_ = false;
  std::vector<std::string> volume_paths_;
};

}  // namespace dorvane::sevenzip
