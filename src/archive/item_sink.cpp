#include "archive/item_sink.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/file_error.h"
#include "platform/text.h"

namespace dorvane {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

bool IsDrive(std::u16string_view part) {
  return part.size() >= 2 && part[1] == u':' &&
         ((part[0] >= u'A' && part[0] <= u'Z') || (part[0] >= u'a' && part[0] <= u'z'));
}

std::vector<std::u16string_view> SplitParts(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinedPath(const std::string& directory, const std::vector<std::string>& parts) {
  std::string path = directory;
  for (const std::string& part : parts) path = JoinPath(path, part);
  return path;
}

}  // namespace

std::optional<std::vector<std::string>> SafeItemPath(std::u16string_view stored_path) {
  if (stored_path.empty()) return std::vector<std::string>();
  if (IsSeparator(stored_path.front())) return std::nullopt;
  std::vector<std::string> parts;
  for (std::u16string_view part : SplitParts(stored_path)) {
    if (part.empty() || part == u".") continue;
    // A drive where the path really begins ("C:x", "./C:/x") makes it absolute elsewhere.
    if (parts.empty() && IsDrive(part)) return std::nullopt;
    if (part == u"..") return std::nullopt;
    std::string converted = ToAnsi(part);
    // A zero unit, or a conversion that produced a separator or "..", cannot name a safe part.
    if (converted.find('\0') != std::string::npos || converted == ".." ||
        converted.find_first_of("/\\") != std::string::npos) {
      return std::nullopt;
    }
    parts.push_back(std::move(converted));
  }
  return parts;
}

ItemSink::ItemSink(std::string directory, std::vector<FileIdentity> protected_files)
    : directory_(std::move(directory)), protected_files_(std::move(protected_files)) {}

bool ItemSink::IsProtected(const std::vector<std::string>& parts) const {
  if (protected_files_.empty()) return false;
  std::string path = directory_;
  for (const std::string& part : parts) path = JoinPath(path, part);
  const std::optional<FileIdentity> identity = IdentityOf(path);
  return identity && std::find(protected_files_.begin(), protected_files_.end(), *identity) !=
                         protected_files_.end();
}

File ItemSink::Begin(std::u16string_view stored_path, ItemKind kind) {
  if (kind != ItemKind::kFile) return File();
  const std::optional<std::vector<std::string>> parts = SafeItemPath(stored_path);
  if (!parts || IsProtected(*parts)) return File();
  // No parts left names the directory itself, which CreateFileBeneath refuses.
  File file = CreateFileBeneath(directory_, *parts);
  if (!file) {
    RaiseFileError("Cannot create", JoinedPath(directory_, *parts), file.OpenError());
  }
  return file;
}

}  // namespace dorvane
