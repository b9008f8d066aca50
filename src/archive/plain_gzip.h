// The one file of a gzip that holds no tar, decoded by the build's own inflater: faster than
// the engine's gzip decoder, and taken only when it gives the whole data, checked.
#pragma once

#include <string>

#include "archive/item_sink.h"
#include "platform/files.h"

namespace dorvane {

/// Extracts the gzip file's data as the one item of that path through the sink, decoding ahead
/// on a worker of the process's budget (on the calling thread when none is free). True when
/// the item took its place (or waits for the archive's own) from data that was one member
/// whose CRC-32 and length matched, with nothing after it. Otherwise nothing of it is left and
/// the caller extracts the file another way: the data fell short of that, the sink would not
/// write the item (it may have recorded why), or the build has no inflater. Raises the sink's
/// errors of the item's place and its writing.
bool ExtractPlainGzip(File& file, const std::u16string& path, ItemSink& sink);

}  // namespace dorvane
