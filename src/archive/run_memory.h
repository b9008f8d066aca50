// What one ExtractArc run remembers across its passes, shared by the threads that extract its
// archives under one lock: the files it must never read (the top archive and its volumes),
// the files it kept (not read again unless they change), and the contents it handled at each
// path, so that an archive that holds itself ends there while nesting of one name inside
// itself still expands to any depth.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/files.h"

namespace dorvane {

class RunMemory {
 public:
  /// The top archive's file, or one of its set's other volumes: read, and never deleted.
  void Protect(const FileIdentity& file);
  /// Those files.
  std::vector<FileIdentity> Protected() const;

  /// True for a found file that passes may read: the caller's, not protected, not kept.
  bool MayRead(const EntryStatus& status) const;
  /// Remembers a file kept as it is now: it is not read again unless it changes.
  void Keep(const EntryStatus& status);

  /// Called before an archive at this path (below the output directory) is read: nothing the
  /// first time, and, when the same content was handled there already, why it is not read
  /// ("it holds itself", or the error that kept its content from being read). The file is
  /// read to its end and back to its start from the second time on.
  std::optional<std::string> Handle(const NativeString& path, File& file);
  /// The archive at the path was not read after all: it is read later as for the first time.
  void Forget(const NativeString& path);
  /// A path whose content was handled without an archive there (a tar read straight from a
  /// compressed stream).
  void MarkHandled(const NativeString& path);
  bool WasHandled(const NativeString& path) const;

 private:
  /// What identifies a kept file's unchanged content without reading it.
  using Remembered = std::tuple<uint64_t, uint64_t, uint64_t, int64_t>;
  static Remembered RememberedOf(const EntryStatus& status);
  /// Size and a 64-bit hash of a file's content.
  using Fingerprint = std::pair<uint64_t, uint64_t>;
  static std::optional<Fingerprint> FingerprintOf(File& file);

  mutable std::mutex mutex_;
  std::vector<FileIdentity> protected_;
  std::set<Remembered> kept_;
  std::set<NativeString> handled_paths_;
  std::map<NativeString, std::set<Fingerprint>> handled_contents_;
};

}  // namespace dorvane
