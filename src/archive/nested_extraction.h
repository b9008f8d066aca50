// ExtractArc's run: the top archive, then passes that expand every archive found in the
// output tree into the output directory and delete it, until a scan finds none. The whole
// tree is reached through one handle of the output directory, one part at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/item_sink.h"
#include "archive/place_claims.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace dorvane {

class NestedExtraction {
 public:
  /// A run into the output directory; everything it holds belongs to this run alone.
  explicit NestedExtraction(NativePath output_directory);

  /// The top extraction and the passes. Once everything that could be extracted is, raises
  /// one Error naming the archive and everything that was not: the top archive that is no
  /// archive, its items that failed or were skipped, the nested archives that were kept.
  void ExtractWithNested(const std::string& archive_path);

 private:
  /// A found archive: the parts of its directory below the output directory, its name, and
  /// what it was when the scan saw it.
  struct FoundArchive {
    ItemParts parts;
    NativeString name;
    EntryStatus status;
  };
  /// What identifies a kept file's unchanged content without reading it.
  using Remembered = std::tuple<uint64_t, uint64_t, uint64_t, int64_t>;
  static Remembered RememberedOf(const EntryStatus& status);
  /// Size and a 64-bit hash of a file's content.
  using Fingerprint = std::pair<uint64_t, uint64_t>;
  static std::optional<Fingerprint> FingerprintOf(File& file);

  /// One recursive walk of the tree that fills the found-archives list; true when it is not
  /// empty.
  bool ScanForArchives();
  void Scan(const Directory& directory, ItemParts& parts);
  /// True for the names the scan takes as archives.
  static bool IsArchiveName(const NativeString& name);
  /// Extracts one found archive into the output directory; deletes it when it opened and
  /// every item came out, else keeps it (and says why). Alone: no other archive belongs to
  /// its pass.
  void ExtractNestedArchive(const FoundArchive& found, bool alone);
  /// A found archive opened for reading, with the directory below the root that holds it.
  struct OpenedArchive {
    FoundArchive found;
    Directory below;  // not open when the archive lies in the root itself
    std::unique_ptr<ArchiveReader> reader;
    const Directory& parent(const Directory& root) const {
      return found.parts.empty() ? root : below;
    }
  };
  /// The checks before a found archive is read, and its reader; nothing when it is not to be
  /// read now (gone, changed, kept: then failures_ says why; a volume of a set opened before
  /// it in this pass; a later volume of a set, which waits for its first).
  std::optional<OpenedArchive> OpenFound(const FoundArchive& found);
  /// Extracts, then deletes or keeps the archive (with the other volumes of its set); what
  /// was not extracted goes to failures. Alone: it is the only archive of its pass.
  void ExtractOpened(OpenedArchive& opened, std::vector<std::string>& failures, bool alone);
  /// Deletes the other volumes of an archive's set once the set came out whole; a volume
  /// that cannot be deleted is kept and reported.
  void RemoveOtherVolumes(const OpenedArchive& opened, const VolumeFacts& facts,
                          std::vector<std::string>& failures);
  /// The names of the other volumes of an opened archive's set beside it, or nothing when one
  /// lies elsewhere.
  static std::optional<std::vector<NativeString>> OtherVolumeNames(
      const Directory& parent, const FoundArchive& found,
      const std::vector<std::string>& volume_paths);
  /// Keeps the later volumes that are still waiting when nothing else is left to extract.
  void KeepWaitingLaterVolumes();
  /// Where the tar inside a compressed archive would be written, when reading it straight
  /// from the decompressed data gives what writing it out and expanding it in the next pass
  /// would (the caller sees to it that no other archive of the pass can come between): its
  /// name is free in the output directory and new to the run. Nothing otherwise.
  std::optional<NativeString> StraightTarPlace(ArchiveReader& reader,
                                               const NativePath& archive_name);
  /// Extracts that tar through the sink; true when every item came out. False when it fell
  /// short: the caller drops the sink and extracts the archive as usual, which writes the
  /// same items again, the same way.
  bool ExtractTarStraight(ArchiveReader& reader, const NativePath& archive_name,
                          const NativeString& place, ItemSink& sink);
  class EarlyArchives;
  /// The places of the top archive's items, when archives among them may be extracted while
  /// it still is (EarlyArchives): the tree holds no other archive the first pass would read,
  /// and no item of the top archive can meet another or be a later volume of a set.
  std::optional<PlaceClaims> EarlyClaims(ArchiveReader& top);
  /// The archives of one pass, on several threads when no two of them can meet. Whole: no
  /// other archive belongs to the pass (one found alone may then be read in a single stream).
  void ExtractPass(bool whole = true);
  /// Found archives begin to end of the pass, opened together.
  void ExtractBatch(size_t begin, size_t end);
  /// True when no file of one opened archive can land where another's does, or on a found
  /// archive, or where another needs a directory.
  bool PlacesApart(const std::vector<OpenedArchive>& opened) const;
  void Keep(const Directory& parent, const FoundArchive& found, const std::string& reason,
            std::vector<std::string>& failures);
  /// The found archive's path below the output directory, for messages.
  std::string RelativeText(const FoundArchive& found) const;
  /// The same as ItemPlaceKey gives it.
  static NativeString PlaceKey(const FoundArchive& found);
  /// Its parts and name joined by "/", as they stand: the key of the paths handled.
  static NativeString RelativeKey(const FoundArchive& found);

  NativePath output_directory_;
  // The call's progress, taken on the calling thread: every sink of the run reports to it.
  CallProgress* progress_;
  Directory root_;
  std::optional<FileIdentity> top_archive_;
  // The top archive's other volumes: read, like it, and never deleted.
  std::vector<FileIdentity> top_volumes_;
  // The paths of the volumes that sets opened in this pass read beside their first: they go
  // or stay with their set, and are not opened on their own.
  std::set<std::string> claimed_volumes_;
  // The later volumes of sets met in this pass: never read on their own; they go when their
  // set is extracted from its first volume, and are kept when that never happens.
  std::vector<FoundArchive> waiting_later_volumes_;
  std::vector<FoundArchive> found_archives_;
  // Found files kept in this run: not read again unless they change.
  std::set<Remembered> kept_;
  std::mutex kept_mutex_;  // archives of one pass may be kept from several threads
  // The contents already handled at each path in this run (from its second archive on): the
  // same content coming back (an archive that contains itself) ends there, while nesting of
  // one name inside itself still expands to any depth.
  std::set<NativeString> handled_paths_;
  std::map<NativeString, std::set<Fingerprint>> handled_contents_;
  // What was not extracted, in the order met.
  std::vector<std::string> failures_;
};

}  // namespace dorvane
