// Where extracted items go: the stored-path rules, each item written whole or not at all
// beneath the output directory's handle, links made only where they stay inside, and the one
// record of every item that was skipped or failed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// True when a symbolic link at the given parts below the output directory, with that target,
/// leads to a place inside it: a relative target whose leading ".." parts climb no higher
/// than the directory and which has no ".." after them (past a link that itself leads up, a
/// later ".." could leave the tree).
bool LinkStaysInside(const ItemParts& link_parts, std::string_view target);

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

/// One item on its way. A file's data goes to a fresh temporary name in its target directory
/// and takes the item's place only at Commit; a symbolic link's data (its target) is kept in
/// memory. Without Commit nothing is left: the temporary is removed, and whatever stood in
/// the item's place stays as it was.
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
  NativeString temporary_;  // the temporary file's name in parent_, empty once it is gone
  bool unnamed_ = false;    // the temporary has no name yet (where the system has such files)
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

  /// Where the item's data goes, or null when the item creates nothing: a folder, a link
  /// made (or skipped) at once, or an item that is skipped and recorded. Raises Error with
  /// the full path and the system's message when the item's place cannot be made or is not
  /// the caller's to write; a file item without a path targets the directory itself.
  std::unique_ptr<ItemOutput> Begin(const ItemHeader& item);

  /// Records an item that was not extracted, with the reason. Every rule that skips an item
  /// and every failure of one comes here.
  void Record(std::u16string_view stored_path, std::string reason);
  /// Records a fault of the archive as a whole (damaged, truncated).
  void RecordArchiveFault(std::string reason);

  /// The archive has no hard links: the files extracted are not remembered as their targets
  /// (a hard link met after all is recorded as one to an item that was not extracted).
  void ExpectNoHardLinks() { remembers_files_ = false; }

  /// Puts the items waiting for the archive's own place there (archive_removed) or drops them.
  void Finish(bool archive_removed);

  /// A sink like this one, for items of the same archive written on another thread (the
  /// items after this sink's own); its record and the items it holds back for the archive's
  /// own place come back through Absorb.
  std::unique_ptr<ItemSink> Sibling() const;
  /// Appends what a sibling recorded, extracted and holds back, after this sink's own.
  void Absorb(ItemSink& sibling);

  /// Called for every file this sink and its siblings put in its place (not those waiting
  /// for the archive's own place), on the thread that put it there, with its directory and
  /// parts.
  using PlacedFile = std::function<void(const Directory& parent, const ItemParts& parts)>;
  void set_on_placed(PlacedFile on_placed) { on_placed_ = std::move(on_placed); }

  bool complete() const { return problems_.empty(); }
  const std::vector<ExtractionProblem>& problems() const { return problems_; }
  const Directory& root() const { return root_; }

 private:
  friend class ItemOutput;
  std::shared_ptr<const Directory> ParentOf(const ItemParts& parts);
  NativePath PathOf(const ItemParts& parts) const;
  void CreateTemporary(ItemOutput& output);
  void NameTemporary(ItemOutput& output);
  void Place(ItemOutput& output);
  void PlaceSymbolicLink(ItemOutput& output);
  void MakeHardLink(const ItemHeader& item, ItemOutput& output);
  /// Remembers a file extracted at parts as a target for hard links.
  void Remember(const ItemParts& parts, const FileIdentity& identity);

  /// A file that replaces the archive being read, complete under its temporary name.
  struct Pending {
    std::shared_ptr<const Directory> parent;
    NativeString temporary;
    NativeString name;
    NativeString key;
    std::optional<FileIdentity> identity;
    NativePath path;
  };

  const Directory& root_;
  std::vector<FileIdentity> protected_files_;
  std::optional<FileIdentity> own_archive_;
  // The directory of the last item, reused while items keep to one directory.
  ItemParts cached_parts_;
  std::shared_ptr<const Directory> cached_parent_;
  // Files extracted from this archive, by their joined parts: the targets of its hard links.
  std::map<NativeString, FileIdentity> extracted_;
  bool remembers_files_ = true;
  std::vector<Pending> pending_;
  std::vector<ExtractionProblem> problems_;
  PlacedFile on_placed_;
};

}  // namespace dorvane
