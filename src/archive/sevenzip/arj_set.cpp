#include "archive/sevenzip/arj_set.h"

#include <memory>

#include "archive/sevenzip/engine_open.h"
#include "archive/volume_names.h"
#include "platform/path_parts.h"

namespace dorvane::sevenzip {
namespace {

// The bytes of an ARJ volume's start that say whether a next volume follows.
constexpr size_t kArjHeadSize = 16;

/// The first bytes of a file, fewer when it is shorter; the file is left at its start.
std::string HeadOf(File& file, size_t count) {
  std::string head(count, '\0');
  const int64_t got = file.Seek(0, 0) ? file.Read(head.data(), head.size()) : -1;
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  file.Seek(0, 0);
  return head;
}

}  // namespace

ArjSet ArjSet::Find(File& file, const std::string& set_path) {
  ArjSet set;
  set.announced_ = ArjAnnouncesNextVolume(HeadOf(file, kArjHeadSize));
  if (!set.announced_) return set;
  size_t name_start = set_path.size();
  while (name_start > 0 && !IsPathSeparator(set_path[name_start - 1])) --name_start;
  const std::string directory = set_path.substr(0, name_start);
  for (std::string next = NextArjVolumeName(set_path.substr(name_start));
       !next.empty() && IsPlainFile(directory + next); next = NextArjVolumeName(next)) {
    set.volume_paths_.push_back(directory + next);
  }
  return set;
}

void ArjSet::Extract(const ItemExtraction& items, const Guid& class_id, IInArchive* first,
                     ItemSink& sink, VolumeFacts& facts) const {
  SplitItem split;
  bool goes_on = true;  // the first volume says a next one follows
  RecordOutcome(items.Extract(first, nullptr, sink, &split, goes_on), sink);
  for (const std::string& path : volume_paths_) {
    // Only a plain file: a pipe would block, and the name may have changed since the open.
    File file = IsPlainFile(path) ? File::OpenForReading(path) : File();
    const std::optional<FileIdentity> identity = file ? file.Identity() : std::nullopt;
    if (!identity) break;
    facts.other_volumes.push_back(path);
    facts.other_volume_identities.push_back(*identity);
    goes_on = ArjAnnouncesNextVolume(HeadOf(file, kArjHeadSize));
    ComPtr<IInStream> stream(new InFileStream(std::make_shared<File>(std::move(file))));
    ComPtr<IInArchive> volume = OpenHandler(items.engine(), class_id, stream.get(), path);
    if (!volume) {
      sink.RecordArchiveFault("a volume of the set is no archive: " + path);
      split.Settle(true);
      return;
    }
    RecordOutcome(items.Extract(volume.get(), nullptr, sink, &split, goes_on), sink);
    volume->Close();
    if (!goes_on) break;
  }
  if (goes_on) {
    facts.missing_volume = true;
    sink.RecordArchiveFault(kMissingVolumeFault);
  }
  split.Settle(goes_on);
}

}  // namespace dorvane::sevenzip
