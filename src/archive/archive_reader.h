// The archive operations extraction relies on, whatever backend reads the archive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/item_sink.h"
#include "platform/files.h"

namespace dorvane {

/// What a reader learned about the volume set its archive belongs to.
struct VolumeFacts {
  /// The volumes read beside the one opened, in order.
  std::vector<std::string> other_volumes;
  /// The file each of them was when the reader opened it (a volume the set is deleted with
  /// is deleted only while its name still holds that file).
  std::vector<FileIdentity> other_volume_identities;
  /// A volume the set needed was not there (the extraction is then incomplete).
  bool missing_volume = false;
  /// The file opened is a later volume of a set: nothing was extracted from it.
  bool later_volume = false;
};

/// The faults a reader records for a volume set it cannot read whole.
inline constexpr const char* kLaterVolumeFault =
    "it is a later volume of a set, which is read from its first volume";
inline constexpr const char* kMissingVolumeFault = "a volume of the set is missing";

/// An encrypted item, and an archive whose list of items is itself encrypted: no password can
/// be given to this library, so neither is ever read.
inline constexpr const char* kEncryptedItem = "encrypted: this library takes no password";
inline constexpr const char* kEncryptedHeaders =
    "the archive's headers are encrypted: this library takes no password";

/// A run's leave for the reader of an archive that is one compressed stream holding a tar to
/// read the tar's items straight from the decompressed data, rather than write the tar out for
/// the next pass to expand, where both give the same.
class StraightTarLeave {
 public:
  /// True when the tar, written out under that name in the output directory itself, would
  /// replace nothing and be expanded next as a place handled for the first time, with no other
  /// archive of the pass beside it.
  virtual bool Allows(const NativeString& name) = 0;
  /// Records the files that the straight reading puts in place; they count for the run only
  /// once Whole is called.
  virtual ItemSink::PlacedFile Recorder() = 0;
  /// The tar of that name came out whole straight from its data.
  virtual void Whole(const NativeString& name) = 0;

 protected:
  ~StraightTarLeave() = default;
};

/// Reads one archive. The file stays open until the reader goes.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  /// Takes the open archive file; path names it in item names and messages, and the other
  /// volumes of its set are looked for beside set_path (a found archive may be read from
  /// another place).
  virtual void Open(File file, const std::string& path, const std::string& set_path) = 0;

  /// Writes every item through the sink, which records what it skips and what fails;
  /// faults of the archive as a whole are recorded there too. False when the file could not
  /// be read as an archive at all. Raises Error when an item's place cannot be created or
  /// written.
  virtual bool ExtractTo(ItemSink& sink) = 0;

  /// The files of the set beside the archive that extraction may read: never overwritten.
  virtual std::vector<std::string> SetVolumePaths() const { return {}; }
  /// What the reader learned about the set so far: once open, whether the file is a later
  /// volume; once extracted, the volumes it read and whether one was missing.
  const VolumeFacts& volume_facts() const { return volume_facts_; }
  /// Where the archive's files would land (ItemPlaceKey of each), once it is open; nothing
  /// when that cannot be known before extracting, or holds an item whose place depends on
  /// the order of extraction: a link, or an item without a path.
  virtual std::optional<std::vector<NativeString>> ItemPlaces() { return std::nullopt; }
  /// For an archive that is one compressed stream holding a tar, once it is open: the name the
  /// tar is written under when it is extracted (stored, or made from the archive's name, with
  /// ".tar"); nothing for any other archive.
  virtual std::optional<std::u16string> CompressedTarName() { return std::nullopt; }
  /// For an archive that is one compressed stream holding one file that is not a tar, once it
  /// is open: the name that file is extracted under; nothing for any other archive.
  virtual std::optional<std::u16string> PlainStreamName() { return std::nullopt; }
  /// The open archive file, or null.
  virtual File* ArchiveFile() { return nullptr; }
  /// Once extracted: the archive was found to contradict itself (a table of contents whose
  /// links go round), so that another reader's reading of it would be a guess.
  virtual bool ContradictsItself() const { return false; }
  /// The threads extraction may spread over at most, when other archives are extracted
  /// beside it; 0 (the default) leaves it to the reader.
  void set_thread_share(unsigned threads) { thread_share_ = threads; }
  /// For the next ExtractTo: whether a compressed tar may be read straight (null: it may not).
  void set_straight_tar(StraightTarLeave* leave) { straight_tar_ = leave; }

 protected:
  VolumeFacts volume_facts_;  // filled by the reader as it opens and reads
  unsigned thread_share_ = 0;
  StraightTarLeave* straight_tar_ = nullptr;
};

}  // namespace dorvane
