// The files that one round of a run's extraction put in place under the names of archives: the
// archives the next pass reads when a run keeps to what it wrote itself, and how a run tells a
// file it wrote from one that stood there before or that someone else put there since.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "archive/archive_format.h"
#include "archive/item_sink.h"
#include "platform/files.h"

namespace dorvane {

/// Every file a run wrote under a name that an archive or a later volume of a set can have: a
/// set is read only with volumes the run wrote itself.
class WrittenFiles {
 public:
  void Add(const FileIdentity& file);
  bool Holds(const FileIdentity& file) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<uint64_t, uint64_t>> files_;
};

class WrittenPlaces {
 public:
  /// Every file recorded here is added to the run's files too.
  explicit WrittenPlaces(WrittenFiles& run_files) : run_files_(run_files) {}

  /// One place below the output directory, and every file written there in this round.
  struct Place {
    ItemParts parts;       // the folders and the name
    ArchiveFormat format;  // as its name tells
    std::vector<FileIdentity> files;
  };

  /// A sink's hook that records here, from whichever thread places them, the files whose
  /// names the scan takes as archives.
  ItemSink::PlacedFile Recorder();
  /// True when that file was written at those parts in this round.
  bool Holds(const ItemParts& parts, const FileIdentity& file) const;
  /// Everything recorded in this round, one entry a place, in the order passes take archives
  /// in (ComesBefore); the record is empty afterwards.
  std::vector<Place> Take();
  bool Empty() const;
  /// Adds what another record holds, emptying it.
  void Absorb(WrittenPlaces& other);

 private:
  void Record(const ItemParts& parts, ArchiveFormat format, const FileIdentity& file);

  WrittenFiles& run_files_;
  mutable std::mutex mutex_;
  std::map<NativeString, Place> places_;  // by the parts joined as they stand
};

/// The order the archives of a pass are read in, whatever order they were written in: by their
/// place (ItemPlaceKey), then by their parts as they stand.
bool ComesBefore(const ItemParts& left, const ItemParts& right);

/// The parts joined by "/" as they stand.
NativeString JoinedParts(const ItemParts& parts);

/// The format of an archive by its name, for the names a scan takes as archives; nothing for
/// any other name.
std::optional<ArchiveFormat> ArchiveFormatOfName(const NativeString& name);
/// True for the names a scan takes as archives.
bool IsArchiveName(const NativeString& name);
/// True for a name a later volume of a set can have ("x.z01", "x.r00", "x.7z.001").
bool MayBeVolumeName(const NativeString& name);

}  // namespace dorvane
