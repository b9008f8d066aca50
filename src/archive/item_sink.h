// Where extracted items go: the stored-path rules, each item written whole or not at all
// beneath the output directory's handle, links made only where they stay inside, and the one
// record of every item that was skipped or failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/link_target.h"
#include "bridge/call_progress.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace dorvane {

enum class ItemKind {
  kFile,
  kDirectory,
  kSymbolicLink,
  kHardLink,
  kOther,  // a device, pipe or socket
};

/// The parts of a stored path, as native names (8-bit text of the code page on POSIX).
using ItemParts = std::vector<NativeString>;

/// The parts of a stored path that may be created below an output directory,
/// or nothing when the item must be skipped: an absolute path, a drive or a ".." part, a name
/// the code page cannot hold exactly or, where the file system refuses them, a name Windows
/// cannot create (WindowsNameProblem). "/" and "\" both separate parts; empty and "." parts are
/// dropped, so an empty path (or one of only "." parts) gives no parts: it names the directory
/// itself.
std::optional<ItemParts> SafeItemPath(std::u16string_view stored_path);
/// The same, with the reason of a skip in problem.
std::optional<ItemParts> CheckedItemPath(std::u16string_view stored_path, std::string& problem);

/// Where an item lands, as a key two items collide on: the parts joined by "/", ASCII letters
/// folded, as a file system that ignores case makes "A" and "a" one file.
NativeString ItemPlaceKey(const ItemParts& parts);

/// An item as a reader describes it.
struct ItemHeader {
  std::u16string path;  // the stored path, or the name a single-stream archive's item gets
  ItemKind kind = ItemKind::kFile;
  /// The target of a link, when the archive gives it apart from the data; for a symbolic link
  /// without one, the item's data is the target.
  std::u16string link_target;
};

/// An item that was skipped or failed, or (without a subject) a fault of the whole archive.
struct ExtractionProblem {
  std::string subject;
  std::string reason;
};

class ItemSink;

/// One item on its way. A file's data goes to a temporary file in its target directory
/// (without a name where the system has such files, else a fresh hidden name) and takes the
/// item's place only at Commit; a symbolic link's data (its target) is kept in memory. Without
/// Commit nothing is left: the temporary goes, and whatever stood in the item's place stays
/// as it was.
class ItemOutput {
 public:
  ItemOutput(const ItemOutput&) = delete;
  ItemOutput& operator=(const ItemOutput&) = delete;
  ~ItemOutput();

  /// Appends data; false on a write error, which RaiseWriteError then reports.
  bool Write(const void* data, size_t size);
  /// The temporary file, for seeking and sizing; null for a symbolic link.
  File* file() { return link_ ? nullptr : &file_; }
  bool write_failed() const { return write_error_ != 0; }
  /// Raises the file error of the failed write, naming the item's place.
  [[noreturn]] void RaiseWriteError() const;

  /// The data is complete and correct: the item takes its place. Raises the file error when
  /// it cannot be put there.
  void Commit();
  /// The data failed: the item is recorded with the reason and leaves nothing.
  void Fail(const std::string& reason);

 private:
  friend class ItemSink;
  ItemOutput(ItemSink& sink, std::u16string stored_path, ItemParts parts,
             std::shared_ptr<const Directory> parent);
  void Discard();

  ItemSink& sink_;
  std::u16string stored_path_;
  ItemParts parts_;
  std::shared_ptr<const Directory> parent_;
  NativeString temporary_;  // the temporary file's name in parent_, empty while it has none
  bool occupied_ = false;   // something stood in the item's place when it began
  File file_;
  bool link_ = false;
  bool link_target_given_ = false;
  std::string link_target_;
  std::optional<uint32_t> permissions_;  // of the file replaced, kept by the new one
  bool deferred_ = false;                // replaces the archive being read: placed at Finish
  int write_error_ = 0;
  bool done_ = false;
};

/// What Begin makes of an item.
struct ItemStart {
  enum class Outcome {
    kWrite,    // the item's data goes to output
    kMade,     // nothing to write: a folder (made as items need it) or a hard link, made
    kSkipped,  // not extracted, and recorded in the sink with the reason
  };
  Outcome outcome = Outcome::kMade;
  std::unique_ptr<ItemOutput> output;  // for kWrite only

  bool skipped() const { return outcome == Outcome::kSkipped; }
};

class ItemSink {
 public:
  /// Items are created below root. Protected files (archives a run still reads) are never
  /// replaced; an item in place of own_archive, the archive being extracted, is put there
  /// only by Finish once the archive is gone.
  ItemSink(const Directory& root, std::vector<FileIdentity> protected_files,
           std::optional<FileIdentity> own_archive = std::nullopt);
  ItemSink(const ItemSink&) = delete;
  ItemSink& operator=(const ItemSink&) = delete;
  ~ItemSink();

  /// Where the item's data goes, or why there is none. An item that cannot be placed because
  /// something other than a folder stands where one of its folders must be is skipped. Raises
  /// Error with the full path and the system's message when the item's place cannot be made
  /// otherwise or is not the caller's to write; a file item without a path targets the
  /// directory itself.
  ItemStart Begin(const ItemHeader& item);

  /// Records an item that was not extracted, with the reason. Every rule that skips an item
  /// and every failure of one comes here.
  void Record(std::u16string_view stored_path, std::string reason);
  /// Records a fault of the archive as a whole (damaged, truncated).
  void RecordArchiveFault(std::string reason);

  /// The archive has no hard links: the files extracted are not remembered as their targets
  /// (a hard link met after all is recorded as one to an item that was not extracted).
  void ExpectNoHardLinks() { remembers_files_ = false; }

  /// From here on, for data that is checked only at its end: an item that would replace
  /// something already there waits, complete, until ReleaseHeld. A few dozen wait at most;
  /// one more, or a link that would replace something, raises Error, and the caller then
  /// takes a way that checks the data before any item is written.
  void HoldReplacements();
  /// The data checked: the waiting items take their places, in item order. Or it failed: they
  /// are dropped, and the items already written from it are named by UncheckedItemsFault.
  void ReleaseHeld(bool data_checked);
  /// The items written from data that then failed its check, as a fault of the archive that
  /// names them, for the way that extracts it next; empty when there are none.
  std::string UncheckedItemsFault() const;

  /// Puts the items waiting for the archive's own place there (archive_removed) or drops them.
  void Finish(bool archive_removed);

  /// A sink like this one, for items of the same archive written on another thread (the
  /// items after this sink's own); its record and the items it holds back come back through
  /// Absorb.
  std::unique_ptr<ItemSink> Sibling() const;
  /// Appends what a sibling recorded, extracted and holds back, after this sink's own.
  void Absorb(ItemSink& sibling);
  /// Lets go of the directory kept open for the next item, for a sibling done with its items
  /// long before it is absorbed.
  void ForgetDirectory() {
    cached_parent_.reset();
    cached_parts_.clear();
  }

  /// Called for every file this sink and its siblings put in its place (those waiting for the
  /// archive's own place once they are there), on the thread that put it there, with its
  /// directory, its parts and the file it is, where the system tells.
  using PlacedFile = std::function<void(const Directory& parent, const ItemParts& parts,
                                        const std::optional<FileIdentity>& identity)>;
  void set_on_placed(PlacedFile on_placed) { on_placed_ = std::move(on_placed); }

  /// Where the items are counted, and where a stop the host asked for ends the extraction
  /// at the next item (null: nowhere). Siblings share it.
  void set_progress(CallProgress* progress) { progress_ = progress; }
  CallProgress* progress() const { return progress_; }

  bool complete() const { return problems_.empty(); }
  /// True once this sink (or a sibling it absorbed) put anything in place or holds anything
  /// back for the archive's own place.
  bool wrote_items() const { return written_ != 0; }
  const std::vector<ExtractionProblem>& problems() const { return problems_; }
  const Directory& root() const { return root_; }

 private:
  friend class ItemOutput;
  /// A complete file on its way to its place: without a name (its file open) or under a
  /// temporary one. Dropped when it goes unplaced.
  struct Finished {
    Finished(std::shared_ptr<const Directory> parent, File file, NativeString temporary,
             NativeString name, bool occupied);
    Finished(Finished&& other) noexcept;
    Finished& operator=(Finished&& other) noexcept;
    ~Finished();
    void Drop();

    std::shared_ptr<const Directory> parent;
    File file;
    NativeString temporary;
    NativeString name;
    bool occupied = false;  // the place was taken when the item began
  };
  /// A complete file that waits for the archive being read to go (until_finish), or for the
  /// check of the data it came from.
  struct Waiting {
    Finished finished;
    bool until_finish = false;
    NativeString key;
    std::optional<FileIdentity> identity;
    ItemParts parts;
  };
  /// What extractions of one archive on several threads count together.
  struct HeldCount {
    std::atomic<size_t> items{0};
  };

  /// Something other than a folder where an item's folder must be.
  struct Blocker {
    size_t parts = 0;  // how many of the item's parts lead to it
    EntryType type = EntryType::kMissing;
  };

  ItemStart Skip(std::u16string_view stored_path, std::string reason);
  /// The directory of the item at parts, its folders made where missing. Null when something
  /// other than a folder stands where one must be, which blocker then describes.
  std::shared_ptr<const Directory> ParentOf(const ItemParts& parts, Blocker& blocker);
  NativePath PathOf(const ItemParts& parts) const;
  void CreateTemporary(ItemOutput& output);
  NativeString NameTemporary(const Directory& parent, File& file, const ItemParts& parts);
  void Place(ItemOutput& output);
  void PutInPlace(Finished& finished, const ItemParts& parts);
  void Wait(Waiting waiting);
  void DropWaitingAt(const NativeString& key);
  void Placed(const Directory& parent, const ItemParts& parts, std::u16string_view stored_path,
              std::optional<FileIdentity> identity);
  void PlaceSymbolicLink(ItemOutput& output);
  bool ClimbedFoldersAreFolders(const ItemOutput& output,
                                const std::vector<ClimbedFolder>& climbed);
  ItemStart MakeHardLink(const ItemHeader& item, ItemOutput& output);
  /// Remembers a file extracted at parts as a target for hard links.
  void Remember(const ItemParts& parts, const FileIdentity& identity);

  const Directory& root_;
  std::vector<FileIdentity> protected_files_;
  std::optional<FileIdentity> own_archive_;
  // The directory of the last item, reused while items keep to one directory.
  ItemParts cached_parts_;
  std::shared_ptr<const Directory> cached_parent_;
  // Files extracted from this archive, by their joined parts: the targets of its hard links.
  std::map<NativeString, FileIdentity> extracted_;
  bool remembers_files_ = true;
  // Complete files waiting for their place, in item order, one per place.
  std::vector<Waiting> waiting_;
  // While replacements are held: how many wait in this sink and its siblings, and the items
  // written meanwhile.
  std::shared_ptr<HeldCount> held_;
  std::vector<std::string> written_unchecked_;
  std::vector<std::string> unchecked_;
  std::vector<ExtractionProblem> problems_;
  size_t written_ = 0;  // items put in place or held back
  PlacedFile on_placed_;
  CallProgress* progress_ = nullptr;
};

}  // namespace dorvane
