#include "archive/item_sink.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "archive/windows_item_names.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/path_parts.h"
#include "platform/temporary_file.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// A symbolic link's target longer than this is no target a system accepts.
constexpr size_t kMaxLinkTarget = 4096;
constexpr size_t kCopyBlock = 1 << 16;
// Items held back for the check of the data they came from, at most: each may keep a file
// open.
constexpr size_t kMostHeld = 64;
// The items written from data that failed its check that a fault names, at most.
constexpr size_t kListedUnchecked = 10;

bool IsDrive(std::u16string_view part) {
  return part.size() >= 2 && part[1] == u':' && IsAsciiLetter(part[0]);
}

NativeString JoinedKey(const ItemParts& parts) {
  NativeString key;
  for (const NativeString& part : parts) {
    if (!key.empty()) key += '/';
    key += part;
  }
  return key;
}

/// True for a converted part that cannot name an entry of its own: a zero unit, a separator
/// or "..".
bool IsUnsafeConverted(const NativeString& part) {
  for (NativeChar unit : part) {
    if (unit == 0 || IsSeparator(unit)) return true;
  }
  return part.size() == 2 && part[0] == '.' && part[1] == '.';
}

/// The stored path as a problem's subject: 8-bit text for the error, whatever it holds.
std::string SubjectText(std::u16string_view stored_path) {
  return ToAnsi(stored_path);
}

/// Why an item is skipped whose folder at the first parts cannot be made for what stands there.
std::string BlockerText(const ItemParts& parts, size_t blocker_parts, EntryType type) {
  NativePath folder;
  for (size_t i = 0; i < blocker_parts; ++i)
    folder = JoinPath(folder, NativePath::FromNative(parts[i]));
  const char* what = type == EntryType::kFile   ? "a file"
                     : type == EntryType::kLink ? "a link"
                                                : "something other than a folder";
  return std::string(what) + " stands where its folder " + folder.MessageText() + " must be";
}

}  // namespace

std::optional<ItemParts> CheckedItemPath(std::u16string_view stored_path, std::string& problem) {
  if (stored_path.empty()) return ItemParts();
  problem = "unsafe path";
  if (IsSeparator(stored_path.front())) return std::nullopt;
  ItemParts parts;
  for (std::u16string_view part : SplitPath(stored_path, IsSeparator<char16_t>)) {
    if (part.empty() || part == u".") continue;
    // A drive where the path really begins ("C:x", "./C:/x") makes it absolute elsewhere.
    if (parts.empty() && IsDrive(part)) return std::nullopt;
    if (part == u"..") return std::nullopt;
    // Never opened as it stands: such a name would reach a device or a stream, or be cut.
    if (FileSystemRefusesWindowsNames()) {
      if (std::optional<std::string> refused = WindowsNameProblem(part)) {
        problem = *std::move(refused);
        return std::nullopt;
      }
    }
    // Only the exact text: nearest equivalents would merge distinct names into one.
    std::optional<NativePath> exact = NativePath::FromTextExactly(part);
    if (!exact) {
      problem = "the name cannot be written in the code page";
      return std::nullopt;
    }
    // A zero unit, or a conversion that produced a separator or "..", cannot name a safe part.
    if (IsUnsafeConverted(exact->native())) return std::nullopt;
    parts.push_back(exact->native());
  }
  problem.clear();
  return parts;
}

std::optional<ItemParts> SafeItemPath(std::u16string_view stored_path) {
  std::string problem;
  return CheckedItemPath(stored_path, problem);
}

NativeString ItemPlaceKey(const ItemParts& parts) {
  NativeString key;
  for (const NativeString& part : parts) {
    if (!key.empty()) key += '/';
    key += AsciiLowered(std::basic_string_view<NativeChar>(part));
  }
  return key;
}

ItemOutput::ItemOutput(ItemSink& sink, std::u16string stored_path, ItemParts parts,
                       std::shared_ptr<const Directory> parent)
    : sink_(sink),
      stored_path_(std::move(stored_path)),
      parts_(std::move(parts)),
      parent_(std::move(parent)) {}

ItemOutput::~ItemOutput() {
  Discard();
}

void ItemOutput::Discard() {
  file_ = File();  // closed first: some systems cannot remove an open file
  if (!temporary_.empty()) parent_->Remove(temporary_);
  temporary_.clear();
}

bool ItemOutput::Write(const void* data, size_t size) {
  if (link_) {
    if (link_target_given_) return true;
    if (link_target_.size() + size > kMaxLinkTarget) {
      write_error_ = -1;
      return false;
    }
    link_target_.append(static_cast<const char*>(data), size);
    return true;
  }
  if (file_.WriteAll(data, size)) {
    if (sink_.progress_ != nullptr) sink_.progress_->AddBytes(size);
    return true;
  }
  write_error_ = LastSystemError();
  return false;
}

void ItemOutput::RaiseWriteError() const {
  RaiseFileError("Cannot write", sink_.PathOf(parts_), write_error_);
}

void ItemOutput::Commit() {
  if (done_) return;
  done_ = true;
  if (link_) {
    if (write_error_ != 0) link_target_.clear();  // too long to be a target
    sink_.PlaceSymbolicLink(*this);
    return;
  }
  if (write_error_ != 0) RaiseWriteError();
  sink_.Place(*this);
}

void ItemOutput::Fail(const std::string& reason) {
  if (done_) return;
  done_ = true;
  Discard();
  sink_.Record(stored_path_, reason);
}

ItemSink::Finished::Finished(std::shared_ptr<const Directory> parent, File file,
                             NativeString temporary, NativeString name, bool occupied)
    : parent(std::move(parent)),
      file(std::move(file)),
      temporary(std::move(temporary)),
      name(std::move(name)),
      occupied(occupied) {}

ItemSink::Finished::Finished(Finished&& other) noexcept
    : parent(std::move(other.parent)),
      file(std::move(other.file)),
      temporary(std::exchange(other.temporary, {})),
      name(std::move(other.name)),
      occupied(other.occupied) {}

ItemSink::Finished& ItemSink::Finished::operator=(Finished&& other) noexcept {
  if (this != &other) {
    Drop();
    parent = std::move(other.parent);
    file = std::move(other.file);
    temporary = std::exchange(other.temporary, {});
    name = std::move(other.name);
    occupied = other.occupied;
  }
  return *this;
}

ItemSink::Finished::~Finished() {
  Drop();
}

void ItemSink::Finished::Drop() {
  file = File();  // an unnamed file vanishes with it; a named one is closed before it goes
  if (!temporary.empty()) parent->Remove(temporary);
  temporary.clear();
}

ItemSink::ItemSink(const Directory& root, std::vector<FileIdentity> protected_files,
                   std::optional<FileIdentity> own_archive)
    : root_(root), protected_files_(std::move(protected_files)), own_archive_(own_archive) {}

ItemSink::~ItemSink() = default;

NativePath ItemSink::PathOf(const ItemParts& parts) const {
  NativePath path = root_.path();
  for (const NativeString& part : parts) path = JoinPath(path, NativePath::FromNative(part));
  return path;
}

std::shared_ptr<const Directory> ItemSink::ParentOf(const ItemParts& parts, Blocker& blocker) {
  const ItemParts parent_parts(parts.begin(), parts.end() - 1);
  if (cached_parent_ && parent_parts == cached_parts_) return cached_parent_;
  if (!root_) RaiseFileError("Cannot create", PathOf(parts), root_.OpenError());
  // The root is the run's; the pointer only borrows it.
  std::shared_ptr<const Directory> directory(&root_, [](const Directory*) {});
  for (size_t i = 0; i < parent_parts.size(); ++i) {
    auto child = std::make_shared<Directory>(directory->OpenChild(parent_parts[i], true));
    if (!*child) {
      const EntryType type = directory->Status(parent_parts[i]).type;
      if (type != EntryType::kMissing && type != EntryType::kDirectory) {
        blocker = {i + 1, type};
        return nullptr;
      }
      RaiseFileError("Cannot create", PathOf(parts), child->OpenError());
    }
    directory = std::move(child);
  }
  cached_parts_ = parent_parts;
  cached_parent_ = directory;
  return directory;
}

void ItemSink::Record(std::u16string_view stored_path, std::string reason) {
  problems_.push_back({SubjectText(stored_path), std::move(reason)});
}

void ItemSink::RecordArchiveFault(std::string reason) {
  problems_.push_back({std::string(), std::move(reason)});
}

ItemStart ItemSink::Skip(std::u16string_view stored_path, std::string reason) {
  Record(stored_path, std::move(reason));
  return {ItemStart::Outcome::kSkipped, nullptr};
}

ItemStart ItemSink::Begin(const ItemHeader& item) {
  if (progress_ != nullptr) {
    progress_->Checkpoint();  // a stop ends the extraction here, with every item before whole
    progress_->BeginItem(item.path);
  }
  if (item.kind == ItemKind::kDirectory) return {};
  std::string problem;
  const std::optional<ItemParts> parts = CheckedItemPath(item.path, problem);
  if (!parts) return Skip(item.path, std::move(problem));
  if (item.kind == ItemKind::kOther) {
    return Skip(item.path, "a device, pipe or socket is not extracted");
  }
  if (parts->empty()) RaiseFileError("Cannot create", root_.path(), DirectoryInTheWayError());
  Blocker blocker;
  std::shared_ptr<const Directory> parent = ParentOf(*parts, blocker);
  if (!parent) return Skip(item.path, BlockerText(*parts, blocker.parts, blocker.type));
  const NativeString& name = parts->back();
  const EntryStatus existing = parent->Status(name);
  // A folder is never replaced by a file: the item is skipped, as one whose folder is taken,
  // and the items after it come out whatever the threads that write them.
  if (existing.type == EntryType::kDirectory)
    return Skip(item.path, "a folder stands in its place");
  bool deferred = false;
  if (existing.type == EntryType::kFile) {
    const bool is_own = own_archive_ && existing.identity == *own_archive_;
    if (std::find(protected_files_.begin(), protected_files_.end(), existing.identity) !=
            protected_files_.end() ||
        (is_own && item.kind != ItemKind::kFile)) {
      return Skip(item.path, "would replace an archive being read");
    }
    deferred = is_own;
    // As on Windows, where such a file cannot be opened for writing: it is not replaced. (The
    // archive being read is replaced only once it is gone, whatever its permissions.)
    // (One that has gone meanwhile leaves the place free.)
    if (!deferred && !parent->MayWrite(name) && parent->Status(name).type != EntryType::kMissing) {
      RaiseFileError("Cannot create", PathOf(*parts), AccessDeniedError());
    }
  }
  const bool occupied = existing.type != EntryType::kMissing;
  if (held_ && occupied && item.kind != ItemKind::kFile) {
    throw Error("the link " + SubjectText(item.path) +
                " would replace an entry before the data it came from is checked");
  }
  std::unique_ptr<ItemOutput> output(new ItemOutput(*this, item.path, *parts, parent));
  output->deferred_ = deferred;
  output->occupied_ = occupied;
  if (existing.type == EntryType::kFile) output->permissions_ = existing.permissions;
  if (item.kind == ItemKind::kHardLink) return MakeHardLink(item, *output);
  if (item.kind == ItemKind::kSymbolicLink) {
    output->link_ = true;
    if (!item.link_target.empty()) {
      // A nearest equivalent of a character would make the link lead somewhere else.
      std::optional<std::string> target = ToAnsiExact(item.link_target);
      if (!target) return Skip(item.path, "the link's target cannot be written in the code page");
      output->link_target_ = std::move(*target);
      output->link_target_given_ = true;
    }
    return {ItemStart::Outcome::kWrite, std::move(output)};
  }
  CreateTemporary(*output);
  return {ItemStart::Outcome::kWrite, std::move(output)};
}

void ItemSink::CreateTemporary(ItemOutput& output) {
  // Unnamed where the system can: nothing shows, even after a crash, until it is complete;
  // where the place is taken, a name of its own comes only for the exchange.
  output.file_ = output.parent_->CreateUnnamed();
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts && !output.file_; ++attempt) {
    output.temporary_ = FreshHiddenName();
    output.file_ = output.parent_->CreateNew(output.temporary_);
    if (!output.file_) error = output.file_.OpenError();
  }
  if (!output.file_) {
    output.temporary_.clear();
    RaiseFileError("Cannot create", PathOf(output.parts_), error);
  }
  // The replaced file's permission bits; a new file has the process's defaults.
  if (output.permissions_) output.file_.SetPermissions(*output.permissions_);
}

NativeString ItemSink::NameTemporary(const Directory& parent, File& file, const ItemParts& parts) {
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    NativeString name = FreshHiddenName();
    if (parent.Link(file, name)) return name;
    error = LastSystemError();
  }
  RaiseFileError("Cannot create", PathOf(parts), error);
}

void ItemSink::Place(ItemOutput& output) {
  const std::optional<FileIdentity> identity = output.file_.Identity();
  Finished finished(output.parent_, std::move(output.file_), std::exchange(output.temporary_, {}),
                    output.parts_.back(), output.occupied_);
  if (output.deferred_ || (held_ && output.occupied_)) {
    Wait(
        {std::move(finished), output.deferred_, JoinedKey(output.parts_), identity, output.parts_});
    return;
  }
  PutInPlace(finished, output.parts_);
  Placed(*output.parent_, output.parts_, output.stored_path_, identity);
}

void ItemSink::PutInPlace(Finished& item, const ItemParts& parts) {
  const Directory& parent = *item.parent;
  if (item.temporary.empty()) {  // an unnamed file
    if (!item.occupied && parent.Link(item.file, item.name)) {
      if (!item.file.Close()) {
        const int error = LastSystemError();
        parent.Remove(item.name);  // the place was free: it is again
        RaiseFileError("Cannot write", PathOf(parts), error);
      }
      return;
    }
    // The place is taken: a name for the exchange, which goes with the old file right after.
    item.temporary = NameTemporary(parent, item.file, parts);
    item.occupied = true;
  }
  if (!item.file.Close()) {
    const int error = LastSystemError();
    item.Drop();
    RaiseFileError("Cannot write", PathOf(parts), error);
  }
  if (!(item.occupied ? parent.Replace(item.temporary, item.name)
                      : parent.Rename(item.temporary, parent, item.name))) {
    const int error = LastSystemError();
    item.Drop();
    RaiseFileError("Cannot create", PathOf(parts), error);
  }
  item.temporary.clear();
}

void ItemSink::Placed(const Directory& parent, const ItemParts& parts,
                      std::u16string_view stored_path, std::optional<FileIdentity> identity) {
  ++written_;
  if (identity) Remember(parts, *identity);
  if (held_) written_unchecked_.push_back(SubjectText(stored_path));
  if (on_placed_) on_placed_(parent, parts, identity);
}

void ItemSink::Wait(Waiting waiting) {
  // Of two items at one place only the later can win: the earlier goes at once.
  DropWaitingAt(waiting.key);
  if (!waiting.until_finish && held_->items.fetch_add(1) >= kMostHeld) {
    held_->items.fetch_sub(1);
    throw Error("more than " + std::to_string(kMostHeld) +
                " items would replace files before the data they came from is checked");
  }
  // A named one is closed meanwhile: only unnamed files need their handle kept.
  if (!waiting.finished.temporary.empty() && !waiting.finished.file.Close()) {
    const int error = LastSystemError();
    if (!waiting.until_finish) held_->items.fetch_sub(1);
    RaiseFileError("Cannot write", PathOf(waiting.parts), error);
  }
  waiting_.push_back(std::move(waiting));
  ++written_;
}

void ItemSink::DropWaitingAt(const NativeString& key) {
  const auto earlier = std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& waiting) { return waiting.key == key; });
  if (earlier == waiting_.end()) return;
  if (!earlier->until_finish && held_) held_->items.fetch_sub(1);
  waiting_.erase(earlier);
}

void ItemSink::HoldReplacements() {
  held_ = std::make_shared<HeldCount>();
}

void ItemSink::ReleaseHeld(bool data_checked) {
  if (!held_) return;
  std::vector<Waiting> held;
  std::vector<Waiting> kept;
  for (Waiting& waiting : waiting_)
    (waiting.until_finish ? kept : held).push_back(std::move(waiting));
  waiting_ = std::move(kept);
  held_.reset();
  if (!data_checked) {
    unchecked_ = std::exchange(written_unchecked_, {});
    return;  // what was held goes with held
  }
  written_unchecked_.clear();
  for (Waiting& waiting : held) {
    PutInPlace(waiting.finished, waiting.parts);
    Placed(*waiting.finished.parent, waiting.parts, {}, waiting.identity);
  }
}

std::string ItemSink::UncheckedItemsFault() const {
  if (unchecked_.empty()) return {};
  std::string fault = "written from data that failed its check: ";
  for (size_t i = 0; i < unchecked_.size() && i < kListedUnchecked; ++i) {
    if (i > 0) fault += ", ";
    fault += unchecked_[i];
  }
  if (unchecked_.size() > kListedUnchecked) {
    fault += " and " + std::to_string(unchecked_.size() - kListedUnchecked) + " more";
  }
  return fault;
}

void ItemSink::PlaceSymbolicLink(ItemOutput& output) {
  const std::optional<std::vector<ClimbedFolder>> climbed =
      WalkLinkTarget(output.parts_, output.link_target_);
  if (!climbed) {
    Record(output.stored_path_, "symbolic link leads out of the output directory");
    return;
  }
  if (!ClimbedFoldersAreFolders(output, *climbed)) return;
  const Directory& parent = *output.parent_;
  NativeString temporary;
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts && temporary.empty(); ++attempt) {
    const NativeString name = FreshHiddenName();
    if (parent.MakeSymbolicLink(output.link_target_, name)) {
      temporary = name;
    } else {
      error = LastSystemError();
    }
  }
  if (temporary.empty()) {
    Record(output.stored_path_, "cannot make the symbolic link: " + SystemErrorText(error));
    return;
  }
  if (!parent.Replace(temporary, output.parts_.back())) {
    error = LastSystemError();
    parent.Remove(temporary);
    RaiseFileError("Cannot create", PathOf(output.parts_), error);
  }
  ++written_;
  if (held_) written_unchecked_.push_back(SubjectText(output.stored_path_));
}

bool ItemSink::ClimbedFoldersAreFolders(const ItemOutput& output,
                                        const std::vector<ClimbedFolder>& climbed) {
  // The system resolves ".." from where the path before it led: through a link that would be
  // elsewhere than the walk assumed. So what the target climbs out of must be folders, made
  // now where they are missing, and the extraction never turns a folder into anything else.
  for (const ClimbedFolder& folder : climbed) {
    ItemParts walked(output.parts_.begin(), output.parts_.begin() + folder.link_parts_kept);
    std::shared_ptr<const Directory> at(&root_, [](const Directory*) {});
    for (const NativeString& part : walked) {
      at = std::make_shared<Directory>(at->OpenChild(part, false));
      if (!*at) break;
    }
    for (const std::string& name : folder.entered) {
      if (!*at) break;
      walked.push_back(NativePath(name).native());
      at = std::make_shared<Directory>(at->OpenChild(walked.back(), true));
    }
    if (!*at) {
      Record(output.stored_path_, "symbolic link climbs out of " +
                                      NativePath::FromNative(JoinedKey(walked)).MessageText() +
                                      ", which is not a folder");
      return false;
    }
  }
  return true;
}

ItemStart ItemSink::MakeHardLink(const ItemHeader& item, ItemOutput& output) {
  constexpr const char* kNotExtracted = "hard link to an item that was not extracted";
  const std::optional<ItemParts> target = SafeItemPath(item.link_target);
  const auto found =
      target && !target->empty() ? extracted_.find(JoinedKey(*target)) : extracted_.end();
  if (found == extracted_.end()) return Skip(item.path, kNotExtracted);
  Blocker blocker;
  const std::shared_ptr<const Directory> target_parent = ParentOf(*target, blocker);
  const NativeString& target_name = target->back();
  if (!target_parent || target_parent->Status(target_name).identity != found->second) {
    return Skip(item.path, kNotExtracted);
  }
  const FileIdentity identity = found->second;
  const NativeString name = FreshHiddenName();
  if (target_parent->MakeHardLink(target_name, *output.parent_, name)) {
    output.done_ = true;
    Finished finished(output.parent_, File(), name, output.parts_.back(), output.occupied_);
    PutInPlace(finished, output.parts_);
    Placed(*output.parent_, output.parts_, item.path, identity);
    return {};
  }
  // Where the system makes no hard link (another file system, a limit), a copy does.
  CreateTemporary(output);
  File source = target_parent->OpenForReading(target_name);
  std::vector<char> block(kCopyBlock);
  for (int64_t got; source && (got = source.Read(block.data(), block.size())) != 0;) {
    if (got < 0) {
      output.Fail("cannot read the linked item: " + SystemErrorText(LastSystemError()));
      return {ItemStart::Outcome::kSkipped, nullptr};
    }
    if (!output.Write(block.data(), static_cast<size_t>(got))) output.RaiseWriteError();
  }
  if (!source) {
    output.Fail("cannot read the linked item: " + SystemErrorText(source.OpenError()));
    return {ItemStart::Outcome::kSkipped, nullptr};
  }
  output.Commit();
  return {};
}

void ItemSink::Remember(const ItemParts& parts, const FileIdentity& identity) {
  if (remembers_files_) extracted_[JoinedKey(parts)] = identity;
}

std::unique_ptr<ItemSink> ItemSink::Sibling() const {
  auto sibling = std::make_unique<ItemSink>(root_, protected_files_, own_archive_);
  sibling->remembers_files_ = remembers_files_;
  sibling->on_placed_ = on_placed_;
  sibling->held_ = held_;
  sibling->progress_ = progress_;
  return sibling;
}

void ItemSink::Absorb(ItemSink& sibling) {
  problems_.insert(problems_.end(), sibling.problems_.begin(), sibling.problems_.end());
  sibling.problems_.clear();
  written_ += std::exchange(sibling.written_, 0);
  // The sibling's items came later: at a place both extracted, its file is the one there.
  for (auto& [key, identity] : sibling.extracted_) extracted_[key] = identity;
  sibling.extracted_.clear();
  for (Waiting& waiting : sibling.waiting_) {
    DropWaitingAt(waiting.key);
    waiting_.push_back(std::move(waiting));
  }
  sibling.waiting_.clear();
  written_unchecked_.insert(written_unchecked_.end(), sibling.written_unchecked_.begin(),
                            sibling.written_unchecked_.end());
  sibling.written_unchecked_.clear();
}

void ItemSink::Finish(bool archive_removed) {
  // In item order; what is not placed (and what is left after an error) is dropped.
  std::vector<Waiting> waiting = std::exchange(waiting_, {});
  for (Waiting& item : waiting) {
    if (!archive_removed || !item.until_finish) continue;
    PutInPlace(item.finished, item.parts);
    if (item.identity) Remember(item.parts, *item.identity);
    if (on_placed_) on_placed_(*item.finished.parent, item.parts, item.identity);
  }
}

}  // namespace dorvane
