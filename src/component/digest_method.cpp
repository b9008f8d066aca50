#include "component/digest_method.h"

#include <vector>

#include "bridge/call_progress.h"
#include "component/files_methods.h"
#include "platform/digest.h"
#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/text.h"

namespace dorvane {
namespace {

// Large reads keep the digest at the speed of the disk; memory stays this one block.
constexpr size_t kReadBlock = 64 * 1024;

std::string HexText(const Md5Digest::Value& digest) {
  std::string text;
  AppendHexBytes(text, digest.data(), digest.size());
  return text;
}

}  // namespace

std::string FileDigestText(const NativePath& path) {
  Md5Digest digest;
  File file = File::OpenForReading(path);
  if (!file) RaiseFileError("Cannot open", path, file.OpenError());
  CallProgress* progress = CallProgress::OfThisCall();
  if (progress != nullptr) progress->SetBytesTotal(file.Size().value_or(0));
  std::vector<char> block(kReadBlock);
  for (;;) {
    const int64_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    if (got < 0) RaiseFileError("Cannot read", path, LastSystemError());
    digest.Update(block.data(), static_cast<size_t>(got));
    if (progress != nullptr) {
      progress->AddBytes(static_cast<uint64_t>(got));
      progress->Checkpoint();
    }
  }
  return HexText(digest.Finish());
}

std::optional<std::u16string> FileMD5(const NativePath& file) {
  if (!FileExistsTest(file)) return std::nullopt;
  return FromAnsi(FileDigestText(file));
}

}  // namespace dorvane
