#include "component/digest_method.h"

#include <vector>

#include "bridge/host_user_object.h"
#include "component/handler_params.h"
#include "component/method_handlers.h"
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

std::string FileDigestText(const std::string& path) {
  Md5Digest digest;
  File file = File::OpenForReading(path);
  if (!file) RaiseFileError("Cannot open", path, file.OpenError());
  std::vector<char> block(kReadBlock);
  for (;;) {
    const int64_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    if (got < 0) RaiseFileError("Cannot read", path, LastSystemError());
    digest.Update(block.data(), static_cast<size_t>(got));
  }
  return HexText(digest.Finish());
}

bool FileMD5Handler(THostUserObject& object, THostValue* result, THostValue* params,
                    int32_t count) {
  const std::string path = PathParam(params, count, 0);
  if (!FileExistsTest(path)) return true;
  const std::string text = FileDigestText(path);
  if (result != nullptr) SetResultText(object, *result, FromAnsi(text));
  return true;
}

}  // namespace dorvane
