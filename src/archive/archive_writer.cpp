#include "archive/archive_writer.h"

#include <optional>

#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/wildcard.h"

namespace dorvane {
namespace {

/// The system's wildcard rule for masks: "*" and "?" as usual, letters in either case, and
/// "*.*" matching every name, with a dot or without.
bool MatchesMask(const NativeString& mask, const NativeString& name) {
  return mask == NativePath("*.*").native() || WildcardMatch(mask, name, LetterCase::kAsciiEither);
}

/// The name an entry is stored under. A name that is not text of the code page is refused:
/// stored with replacement characters, it would come back as another name.
std::u16string StoredName(const std::u16string& prefix, const NativePath& directory,
                          const NativeString& name) {
  const NativePath path = JoinPath(directory, NativePath::FromNative(name));
  const std::optional<std::u16string> wide = NativePath::FromNative(name).ExactText();
  if (!wide) {
    RaisePathError(
        "Cannot pack \"", FullPath(path),
        "\": its name is not text of code page " + CodePageName() + " (" + CodePageOrigin() + ")");
  }
  return prefix.empty() ? *wide : prefix + u"\\" + *wide;
}

/// A directory being collected: its entries, and the next one to look at for subdirectories.
struct OpenDirectory {
  NativePath path;
  std::u16string prefix;
  std::vector<DirectoryEntry> entries;
  size_t next = 0;
};

OpenDirectory Listed(NativePath path, std::u16string prefix) {
  // A directory left out would be missing from the archive without a word: it is an error.
  int error = 0;
  std::vector<DirectoryEntry> entries = ListDirectory(path, &error);
  if (error != 0) {
    RaisePathError("Cannot read directory \"", FullPath(path), "\". " + SystemErrorText(error));
  }
  return {std::move(path), std::move(prefix), std::move(entries)};
}

/// The index of the next subdirectory to collect from at on, or the number of entries.
size_t NextSubdirectory(const std::vector<DirectoryEntry>& entries, size_t at) {
  for (; at < entries.size(); ++at) {
    const DirectoryEntry& entry = entries[at];
    // Links are not followed: a linked directory could lead out of the tree or in a circle.
    if (entry.is_directory && !entry.is_link && !entry.hidden && entry.name.front() != '.') break;
  }
  return at;
}

void AddFiles(const OpenDirectory& directory, const NativeString& mask,
              std::vector<CollectedFile>& files) {
  for (const DirectoryEntry& entry : directory.entries) {
    // Only plain files: a pipe or device would block or never end when it is read.
    if (!entry.is_regular || !MatchesMask(mask, entry.name)) continue;
    files.push_back({JoinPath(directory.path, NativePath::FromNative(entry.name)),
                     StoredName(directory.prefix, directory.path, entry.name)});
  }
}

/// Depth first, a directory's subdirectories before its own files, in listing order. The
/// walk keeps its own stack: a tree may be as deep as paths go, and hosts run calls on small
/// stacks.
void Collect(const NativePath& directory, const std::u16string& prefix, const NativeString& mask,
             bool recurse, std::vector<CollectedFile>& files) {
  std::vector<OpenDirectory> open;
  open.push_back(Listed(directory, prefix));
  while (!open.empty()) {
    OpenDirectory& top = open.back();
    const size_t at = recurse ? NextSubdirectory(top.entries, top.next) : top.entries.size();
    if (at < top.entries.size()) {
      top.next = at + 1;
      const NativeString& name = top.entries[at].name;
      NativePath path = JoinPath(top.path, NativePath::FromNative(name));
      std::u16string stored = StoredName(top.prefix, top.path, name);
      open.push_back(Listed(std::move(path), std::move(stored)));  // top is not used again
      continue;
    }
    AddFiles(top, mask, files);
    open.pop_back();
  }
}

}  // namespace

void ArchiveWriter::AddDirectoryFiles(const NativePath& directory, const std::u16string& prefix,
                                      const std::string& mask, bool recurse) {
  Collect(directory, prefix, NativePath(mask).native(), recurse, files_);
}

void ArchiveWriter::AddSingleFile(const NativePath& path, const std::u16string& stored_name) {
  if (!IdentityOf(path)) return;
  files_.push_back({path, stored_name});
}

}  // namespace dorvane
