#include "archive/compressed_tar_reader.h"

#include "archive/libarchive_reader.h"
#include "archive/plain_gzip.h"
#include "platform/error.h"

namespace dorvane {

CompressedTarReader::CompressedTarReader(ArchiveFormat format, std::unique_ptr<ArchiveReader> own)
    : format_(format), own_(std::move(own)) {}

void CompressedTarReader::Open(File file, const std::string& path, const std::string& set_path) {
  own_->Open(std::move(file), path, set_path);
  volume_facts_ = own_->volume_facts();
}

std::optional<NativeString> CompressedTarReader::StraightPlace() {
  if (straight_tar_ == nullptr || own_->ArchiveFile() == nullptr) return std::nullopt;
  const std::optional<std::u16string> name = own_->CompressedTarName();
  const std::optional<ItemParts> parts = name ? SafeItemPath(*name) : std::nullopt;
  // Written out, the tar would stand in the output directory itself.
  if (!parts || parts->size() != 1 || !straight_tar_->Allows(parts->front())) return std::nullopt;
  return parts->front();
}

bool CompressedTarReader::ExtractStraight(const NativeString& place, ItemSink& sink,
                                          std::string& unchecked) {
  // What it writes counts for the run only when the tar came out whole: otherwise the tar is
  // written out and expanded as usual, which writes its items again.
  const std::unique_ptr<ItemSink> straight = sink.Sibling();
  straight->set_on_placed(straight_tar_->Recorder());
  bool whole = false;
  try {
    whole = LibarchiveExtractCompressedTar(*own_->ArchiveFile(), format_, *straight) &&
            straight->complete();
  } catch (const Error&) {
    // Extracted as usual, the tar meets the same failure in the next pass and raises it there.
    whole = false;
  }
  if (!whole) {
    straight->Finish(false);
    unchecked = straight->UncheckedItemsFault();
    return false;
  }
  sink.Absorb(*straight);
  straight_tar_->Whole(place);
  return true;
}

bool CompressedTarReader::ExtractPlain(ItemSink& sink) {
  File* file = own_->ArchiveFile();
  const std::optional<std::u16string> name = file ? own_->PlainStreamName() : std::nullopt;
  if (!name) return false;
  // Its item counts only when it came out whole: otherwise the own reader extracts the file
  // as if this had never been tried, with its own errors.
  const std::unique_ptr<ItemSink> plain = sink.Sibling();
  bool whole = false;
  try {
    whole = ExtractPlainGzip(*file, *name, *plain);
  } catch (const Error&) {
    whole = false;  // the own reader meets the same failure and raises it
  }
  if (!whole) {
    plain->Finish(false);
    return false;
  }
  sink.Absorb(*plain);
  return true;
}

bool CompressedTarReader::ExtractTo(ItemSink& sink) {
  std::string unchecked;  // the items written straight from data that failed its check
  const std::optional<NativeString> place = StraightPlace();
  if (place && ExtractStraight(*place, sink, unchecked)) return true;
  // A place for the tar means the file is one.
  if (!place && ExtractPlain(sink)) return true;
  own_->set_thread_share(thread_share_);
  const bool opened = own_->ExtractTo(sink);
  volume_facts_ = own_->volume_facts();
  // Named when the tar did not come out this way either: nothing wrote them again.
  if (!unchecked.empty() && (!opened || !sink.complete())) {
    sink.RecordArchiveFault(std::move(unchecked));
  }
  return opened;
}

}  // namespace dorvane
