// A gzip file decoded from its start into a pipe of blocks, for a reader on another thread.
#pragma once

#include "archive/block_pipe.h"
#include "archive/gzip_inflater.h"
#include "platform/files.h"

namespace dorvane {

/// Decodes the file into the pipe (call it on a thread of its own) and closes the pipe with
/// success when the file is one gzip member whose CRC-32 and length matched its data, and
/// nothing after it: a file of several members, or with bytes after its member, is left to
/// the engine. Stops early when the reader stops the pipe or the data shows a fault.
void DecodeGzipFileInto(File& file, GzipInflater& inflater, BlockPipe& pipe);

}  // namespace dorvane
