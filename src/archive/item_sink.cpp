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

bool LinkStaysInside(const ItemParts& link_parts, std::string_view target) {
  if (target.empty() || IsSeparator(target.front())) return false;
  std::vector<std::string_view> parts = SplitPath(target, IsSeparator<char>);
  std::erase_if(parts, [](std::string_view part) { return part.empty() || part == "."; });
  size_t depth = link_parts.empty() ? 0 : link_parts.size() - 1;
  size_t i = 0;
  for (; i < parts.size() && parts[i] == ".."; ++i) {
    if (depth == 0) return false;
    --depth;
  }
  for (; i < parts.size(); ++i) {
    if (parts[i] == ".." || parts[i].find(':') != std::string_view::npos) return false;
  }
  return true;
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
  if (file_.WriteAll(data, size)) return true;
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

ItemSink::ItemSink(const Directory& root, std::vector<FileIdentity> protected_files,
                   std::optional<FileIdentity> own_archive)
    : root_(root), protected_files_(std::move(protected_files)), own_archive_(own_archive) {}

ItemSink::~ItemSink() {
  for (const Pending& pending : pending_) pending.parent->Remove(pending.temporary);
}

NativePath ItemSink::PathOf(const ItemParts& parts) const {
  NativePath path = root_.path();
  for (const NativeString& part : parts) path = JoinPath(path, NativePath::FromNative(part));
  return path;
}

std::shared_ptr<const Directory> ItemSink::ParentOf(const ItemParts& parts) {
  const ItemParts parent_parts(parts.begin(), parts.end() - 1);
  if (cached_parent_ && parent_parts == cached_parts_) return cached_parent_;
  if (!root_) RaiseFileError("Cannot create", PathOf(parts), root_.OpenError());
  // The root is the run's; the pointer only borrows it.
  std::shared_ptr<const Directory> directory(&root_, [](const Directory*) {});
  for (const NativeString& part : parent_parts) {
    auto child = std::make_shared<Directory>(directory->OpenChild(part, true));
    if (!*child) RaiseFileError("Cannot create", PathOf(parts), child->OpenError());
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

std::unique_ptr<ItemOutput> ItemSink::Begin(const ItemHeader& item) {
  if (item.kind == ItemKind::kDirectory) return nullptr;
  std::string problem;
  const std::optional<ItemParts> parts = CheckedItemPath(item.path, problem);
  if (!parts) {
    Record(item.path, std::move(problem));
    return nullptr;
  }
  if (item.kind == ItemKind::kOther) {
    Record(item.path, "a device, pipe or socket is not extracted");
    return nullptr;
  }
  if (parts->empty()) RaiseFileError("Cannot create", root_.path(), DirectoryInTheWayError());
  std::shared_ptr<const Directory> parent = ParentOf(*parts);
  const NativeString& name = parts->back();
  const EntryStatus existing = parent->Status(name);
  if (existing.type == EntryType::kDirectory) {
    RaiseFileError("Cannot create", PathOf(*parts), DirectoryInTheWayError());
  }
  bool deferred = false;
  if (existing.type == EntryType::kFile) {
    const bool is_own = own_archive_ && existing.identity == *own_archive_;
    if (std::find(protected_files_.begin(), protected_files_.end(), existing.identity) !=
            protected_files_.end() ||
        (is_own && item.kind != ItemKind::kFile)) {
      Record(item.path, "would replace an archive being read");
      return nullptr;
    }
    deferred = is_own;
    // As on Windows, where such a file cannot be opened for writing: it is not replaced. (The
    // archive being read is replaced only once it is gone, whatever its permissions.)
    if (!deferred && !parent->MayWrite(name)) {
      RaiseFileError("Cannot create", PathOf(*parts), AccessDeniedError());
    }
  }
  std::unique_ptr<ItemOutput> output(new ItemOutput(*this, item.path, *parts, parent));
  output->deferred_ = deferred;
  output->occupied_ = existing.type != EntryType::kMissing;
  if (existing.type == EntryType::kFile) output->permissions_ = existing.permissions;
  if (item.kind == ItemKind::kHardLink) {
    MakeHardLink(item, *output);
    return nullptr;
  }
  if (item.kind == ItemKind::kSymbolicLink) {
    output->link_ = true;
    if (!item.link_target.empty()) {
      // A nearest equivalent of a character would make the link lead somewhere else.
      std::optional<std::string> target = ToAnsiExact(item.link_target);
      if (!target) {
        Record(item.path, "the link's target cannot be written in the code page");
        return nullptr;
      }
      output->link_target_ = std::move(*target);
      output->link_target_given_ = true;
    }
    return output;
  }
  CreateTemporary(*output);
  return output;
}

void ItemSink::CreateTemporary(ItemOutput& output) {
  // For a free place, unnamed where the system can: nothing shows, even after a crash, until
  // it is complete, and naming it then is one step. A taken place gets a named temporary,
  // exchanged with what is there.
  if (!output.occupied_) {
    output.file_ = output.parent_->CreateUnnamed();
    output.unnamed_ = static_cast<bool>(output.file_);
  }
  if (output.unnamed_) {
    if (output.permissions_) output.file_.SetPermissions(*output.permissions_);
    return;
  }
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    output.temporary_ = FreshHiddenName();
    output.file_ = output.parent_->CreateNew(output.temporary_);
    if (output.file_) break;
    error = output.file_.OpenError();
  }
  if (!output.file_) {
    output.temporary_.clear();
    RaiseFileError("Cannot create", PathOf(output.parts_), error);
  }
  // The replaced file's permission bits; a new file has the process's defaults.
  if (output.permissions_) output.file_.SetPermissions(*output.permissions_);
}

void ItemSink::Place(ItemOutput& output) {
  const std::optional<FileIdentity> identity = output.file_.Identity();
  const NativeString& name = output.parts_.back();
  if (output.unnamed_ && !output.deferred_ && output.parent_->Link(output.file_, name)) {
    output.unnamed_ = false;
    if (!output.file_.Close()) {
      RaiseFileError("Cannot write", PathOf(output.parts_), LastSystemError());
    }
    if (identity) Remember(output.parts_, *identity);
    if (on_placed_) on_placed_(*output.parent_, output.parts_);
    return;
  }
  // The place is taken (or waits for the archive being read): a name of its own first.
  if (output.unnamed_) NameTemporary(output);
  if (!output.file_.Close()) {
    const int error = LastSystemError();
    output.Discard();
    RaiseFileError("Cannot write", PathOf(output.parts_), error);
  }
  if (output.deferred_) {
    pending_.push_back({output.parent_, std::exchange(output.temporary_, {}), name,
                        JoinedKey(output.parts_), identity, PathOf(output.parts_)});
    return;
  }
  if (!(output.occupied_ ? output.parent_->Replace(output.temporary_, name)
                         : output.parent_->Rename(output.temporary_, *output.parent_, name))) {
    const int error = LastSystemError();
    output.Discard();
    RaiseFileError("Cannot create", PathOf(output.parts_), error);
  }
  output.temporary_.clear();
  if (identity) Remember(output.parts_, *identity);
  if (on_placed_) on_placed_(*output.parent_, output.parts_);
}

void ItemSink::NameTemporary(ItemOutput& output) {
  int error = 0;
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const NativeString name = FreshHiddenName();
    if (output.parent_->Link(output.file_, name)) {
      output.temporary_ = name;
      output.unnamed_ = false;
      return;
    }
    error = LastSystemError();
  }
  output.Discard();
  RaiseFileError("Cannot create", PathOf(output.parts_), error);
}

void ItemSink::PlaceSymbolicLink(ItemOutput& output) {
  if (!LinkStaysInside(output.parts_, output.link_target_)) {
    Record(output.stored_path_, "symbolic link leads out of the output directory");
    return;
  }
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
}

void ItemSink::MakeHardLink(const ItemHeader& item, ItemOutput& output) {
  const std::optional<ItemParts> target = SafeItemPath(item.link_target);
  const auto found =
      target && !target->empty() ? extracted_.find(JoinedKey(*target)) : extracted_.end();
  if (found == extracted_.end()) {
    Record(item.path, "hard link to an item that was not extracted");
    return;
  }
  const std::shared_ptr<const Directory> target_parent = ParentOf(*target);
  const NativeString& target_name = target->back();
  if (target_parent->Status(target_name).identity != found->second) {
    Record(item.path, "hard link to an item that was not extracted");
    return;
  }
  const NativeString name = FreshHiddenName();
  if (target_parent->MakeHardLink(target_name, *output.parent_, name)) {
    output.temporary_ = name;
    output.done_ = true;
    Place(output);
    Remember(output.parts_, found->second);
    return;
  }
  // Where the system makes no hard link (another file system, a limit), a copy does.
  CreateTemporary(output);
  File source = target_parent->OpenForReading(target_name);
  std::vector<char> block(kCopyBlock);
  for (int64_t got; source && (got = source.Read(block.data(), block.size())) != 0;) {
    if (got < 0) {
      output.Fail("cannot read the linked item: " + SystemErrorText(LastSystemError()));
      return;
    }
    if (!output.Write(block.data(), static_cast<size_t>(got))) output.RaiseWriteError();
  }
  if (!source) {
    output.Fail("cannot read the linked item: " + SystemErrorText(source.OpenError()));
    return;
  }
  output.Commit();
}

void ItemSink::Remember(const ItemParts& parts, const FileIdentity& identity) {
  if (remembers_files_) extracted_[JoinedKey(parts)] = identity;
}

std::unique_ptr<ItemSink> ItemSink::Sibling() const {
  auto sibling = std::make_unique<ItemSink>(root_, protected_files_, own_archive_);
  sibling->remembers_files_ = remembers_files_;
  sibling->on_placed_ = on_placed_;
  return sibling;
}

void ItemSink::Absorb(ItemSink& sibling) {
  problems_.insert(problems_.end(), sibling.problems_.begin(), sibling.problems_.end());
  sibling.problems_.clear();
  extracted_.merge(sibling.extracted_);
  pending_.insert(pending_.end(), std::make_move_iterator(sibling.pending_.begin()),
                  std::make_move_iterator(sibling.pending_.end()));
  sibling.pending_.clear();
}

void ItemSink::Finish(bool archive_removed) {
  // Taken one at a time: those left after an error are removed by the destructor.
  while (!pending_.empty()) {
    const Pending item = std::move(pending_.back());
    pending_.pop_back();
    if (!archive_removed) {
      item.parent->Remove(item.temporary);
      continue;
    }
    if (!item.parent->Replace(item.temporary, item.name)) {
      const int error = LastSystemError();
      item.parent->Remove(item.temporary);
      RaiseFileError("Cannot create", item.path, error);
    }
    if (item.identity && remembers_files_) extracted_[item.key] = *item.identity;
  }
}

}  // namespace dorvane
