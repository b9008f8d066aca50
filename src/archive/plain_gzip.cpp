#include "archive/plain_gzip.h"

#include <memory>
#include <span>

#include "archive/gzip_file_decoder.h"
#include "archive/gzip_inflater.h"

namespace dorvane {

bool ExtractPlainGzip(File& file, const std::u16string& path, ItemSink& sink) {
  const std::unique_ptr<GzipInflater> inflater = GzipInflater::New();
  if (!inflater) return false;
  ItemHeader header;
  header.path = path;
  const ItemStart start = sink.Begin(header);
  // A skip or a refusal is the engine's to give, in its words and order.
  if (start.outcome != ItemStart::Outcome::kWrite) return false;
  ItemOutput& output = *start.output;
  CallProgress* progress = sink.progress();
  GzipFileFeed feed(file, *inflater);
  for (std::span<const unsigned char> bytes = feed.Next(); !bytes.empty(); bytes = feed.Next()) {
    if (!output.Write(bytes.data(), bytes.size())) output.RaiseWriteError();
    if (progress != nullptr) progress->Checkpoint();  // a stop drops the item unplaced
  }
  // Unplaced, the output leaves nothing behind.
  if (!feed.succeeded()) return false;
  output.Commit();
  return true;
}

}  // namespace dorvane
