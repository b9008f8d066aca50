#include "archive/archive_writer.h"

#include <optional>

#include "platform/error.h"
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
    throw Error("Cannot pack \"" + FullPath(path).MessageText() +
                "\": its name is not text of code page " + CodePageName() + " (" +
                CodePageOrigin() + ")");
  }
  return prefix.empty() ? *wide : prefix + u"\\" + *wide;
}

void Collect(const NativePath& directory, const std::u16string& prefix, const NativeString& mask,
             bool recurse, std::vector<CollectedFile>& files) {
  // A directory left out would be missing from the archive without a word: it is an error.
  int error = 0;
  const std::vector<DirectoryEntry> entries = ListDirectory(directory, &error);
  if (error != 0) {
    throw Error("Cannot read directory \"" + FullPath(directory).MessageText() + "\". " +
                SystemErrorText(error));
  }
  if (recurse) {
    for (const DirectoryEntry& entry : entries) {
      // Links are not followed: a linked directory could lead out of the tree or in a circle.
      if (!entry.is_directory || entry.is_link || entry.hidden || entry.name.front() == '.') {
        continue;
      }
      Collect(JoinPath(directory, NativePath::FromNative(entry.name)),
              StoredName(prefix, directory, entry.name), mask, true, files);
    }
  }
  for (const DirectoryEntry& entry : entries) {
    // Only plain files: a pipe or device would block or never end when it is read.
    if (!entry.is_regular || !MatchesMask(mask, entry.name)) continue;
    files.push_back({JoinPath(directory, NativePath::FromNative(entry.name)),
                     StoredName(prefix, directory, entry.name)});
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
