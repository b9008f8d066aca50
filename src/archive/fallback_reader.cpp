#include "archive/fallback_reader.h"

#include "platform/error.h"

namespace dorvane {

FallbackReader::FallbackReader(std::unique_ptr<ArchiveReader> first, MakeReader make_second)
    : first_(std::move(first)), make_second_(std::move(make_second)), current_(first_.get()) {}

void FallbackReader::Open(File file, const std::string& path, const std::string& set_path) {
  // Without a spare handle (the process has no more) only the first reader reads.
  spare_ = file.Duplicate();
  path_ = path;
  set_path_ = set_path;
  first_->Open(std::move(file), path, set_path);
  volume_facts_ = first_->volume_facts();
}

bool FallbackReader::WantsSecond(bool first_opened, const ItemSink& first_sink) const {
  const VolumeFacts& facts = first_->volume_facts();
  // A fault of the set, or of an archive that contradicts itself, is no reader's to mend.
  return spare_ && !first_sink.wrote_items() && (!first_opened || !first_sink.complete()) &&
         !first_->ContradictsItself() && !facts.later_volume && !facts.missing_volume;
}

std::unique_ptr<ArchiveReader> FallbackReader::OpenSecond() {
  std::unique_ptr<ArchiveReader> second;
  try {
    second = make_second_();
  } catch (const Error&) {
    return nullptr;  // the engine does not load: the first reader's outcome is the call's
  }
  if (!spare_.Seek(0, 0)) return nullptr;
  second->set_thread_share(thread_share_);
  second->Open(std::move(spare_), path_, set_path_);
  return second;
}

bool FallbackReader::ExtractTo(ItemSink& sink) {
  first_->set_thread_share(thread_share_);
  const std::unique_ptr<ItemSink> first_sink = sink.Sibling();
  const bool first_opened = first_->ExtractTo(*first_sink);
  volume_facts_ = first_->volume_facts();
  if (WantsSecond(first_opened, *first_sink)) second_ = OpenSecond();
  if (!second_) {
    sink.Absorb(*first_sink);
    return first_opened;
  }
  const std::unique_ptr<ItemSink> second_sink = sink.Sibling();
  const bool second_opened = second_->ExtractTo(*second_sink);
  // The second reading stands when it wrote items, read the whole archive, or opened what the
  // first could not; otherwise the first reader's failure, the format's own, is reported.
  const bool second_stands =
      second_sink->wrote_items() || (second_opened && (second_sink->complete() || !first_opened));
  ItemSink& kept = second_stands ? *second_sink : *first_sink;
  ItemSink& dropped = second_stands ? *first_sink : *second_sink;
  dropped.Finish(false);
  sink.Absorb(kept);
  if (!second_stands) return first_opened;
  current_ = second_.get();
  volume_facts_ = second_->volume_facts();
  return second_opened;
}

}  // namespace dorvane
