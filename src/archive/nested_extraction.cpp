#include "archive/nested_extraction.h"

#include <cstring>
#include <random>

#include "archive/archive_factory.h"
#include "archive/format_table.h"
#include "platform/text.h"

namespace dorvane {
namespace {

bool IsSeparator(char c) {
  return IsPathSeparator(c) || c == '\\';
}

std::string WithSeparator(const std::string& dir) {
  if (dir.empty() || IsSeparator(dir.back())) return dir;
  return dir + PathSeparator();
}

std::pair<std::string, std::string> SplitDirectoryAndName(const std::string& path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  return {path.substr(0, at), path.substr(at)};
}

/// While it lives, a found archive sits under its own name in a fresh hidden directory beside
/// its place, so that items extracted to its place neither truncate it while it is read nor
/// are mistaken for it. Without a directory it is read where it is.
class StagedArchive {
 public:
  explicit StagedArchive(const std::string& path) : path_(path), reading_path_(path) {
    const auto [directory, name] = SplitDirectoryAndName(path);
    std::random_device random;
    stage_ = directory + ".dorvane-" + std::to_string(random());
    if (!CreateDirectories(stage_)) return;
    const std::string staged = JoinPath(stage_, name);
    if (RenameFile(path, staged)) {
      reading_path_ = staged;
    } else {
      RemoveEmptyDirectory(stage_);
      stage_.clear();
    }
  }
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;
  ~StagedArchive() {
    if (reading_path_ == path_) return;
    if (!handled_) {
      // Kept: back at its place, over anything its own items put there.
      RenameFile(reading_path_, path_);
    } else {
      RemoveFile(reading_path_);
    }
    RemoveEmptyDirectory(stage_);
  }

  const std::string& reading_path() const { return reading_path_; }
  /// The archive is fully extracted: it goes instead of coming back.
  void Delete() {
    handled_ = true;
    if (reading_path_ == path_) RemoveFile(path_);
  }

 private:
  std::string path_;
  std::string reading_path_;
  std::string stage_;
  bool handled_ = false;
};

}  // namespace

NestedExtraction::NestedExtraction(std::string output_directory)
    : output_directory_(std::move(output_directory)) {}

void NestedExtraction::ExtractWithNested(const std::string& archive_path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(archive_path)));
  if (id == NoFormatMarker()) return;
  std::unique_ptr<ArchiveReader> top = NewArchiveReader(id);
  top->OpenArchiveFile(archive_path);
  top_archive_ = IdentityOf(archive_path);
  top->ExtractToDirectory(output_directory_);
  while (ScanForArchives(output_directory_)) {
    for (const std::string& path : found_archives_) ExtractNestedArchive(path);
    found_archives_.clear();
  }
}

bool NestedExtraction::ScanForArchives(const std::string& dir) {
  const std::string prefix = WithSeparator(dir);
  for (const DirectoryEntry& entry : ListDirectory(prefix)) {
    const std::string path = prefix + entry.name;
    if (entry.is_link) continue;  // never followed: a link may lead out of the tree
    if (entry.is_directory) {
      ScanForArchives(path);
      continue;
    }
    if (!entry.is_regular || !IsArchiveExt(UpperAnsi(ExtensionOf(entry.name)))) continue;
    if (top_archive_ && IdentityOf(path) == top_archive_) continue;
    const std::optional<Fingerprint> fingerprint = FingerprintOf(path);
    if (!fingerprint || !handled_[path].insert(*fingerprint).second) continue;
    found_archives_.push_back(path);
  }
  return !found_archives_.empty();
}

void NestedExtraction::ExtractNestedArchive(const std::string& path) {
  StagedArchive staged(path);
  if (ExtractFrom(staged.reading_path(), path)) staged.Delete();
}

bool NestedExtraction::ExtractFrom(const std::string& reading_path, const std::string& found_path) {
  const Guid id = GetArchiveClassId(UpperAnsi(ExtensionOf(found_path)));
  if (id == NoFormatMarker()) return false;
  std::unique_ptr<ArchiveReader> reader = NewArchiveReader(id);
  if (top_archive_) reader->ProtectFiles({*top_archive_});
  reader->OpenArchiveFile(reading_path);
  const ExtractionReport report = reader->ExtractToDirectory(output_directory_);
  return report.opened && report.complete;
}

std::optional<NestedExtraction::Fingerprint> NestedExtraction::FingerprintOf(
    const std::string& path) {
  File file = File::OpenForReading(path);
  if (!file) return std::nullopt;
  uint64_t size = 0;
  uint64_t hash = 0xcbf29ce484222325;
  // Eight bytes a step: a found archive can be large, and every scan reads it whole.
  alignas(uint64_t) unsigned char buffer[65536];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    const auto count = static_cast<size_t>(got);
    size += count;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, buffer + i, sizeof word);
      hash = (hash ^ word) * 0x100000001b3;
      hash ^= hash >> 29;
    }
    for (; i < count; ++i) hash = (hash ^ buffer[i]) * 0x100000001b3;
  }
  return Fingerprint{size, hash};
}

}  // namespace dorvane
