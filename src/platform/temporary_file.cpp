#include "platform/temporary_file.h"

#include <cstdint>
#include <random>

namespace dorvane {
namespace {

constexpr int kNameAttempts = 8;

NativeString DirectoryPart(const NativeString& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsNativePathSeparator(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

}  // namespace

TemporaryFile::TemporaryFile(const NativePath& target) {
  if (IsDirectory(target)) {
    error_ = SystemErrorFor(Refusal::kIsDirectory);
    return;
  }
  if (IdentityOf(target) && !MayWriteFile(target)) {
    error_ = SystemErrorFor(Refusal::kAccessDenied);
    return;
  }
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts && !file_; ++attempt) {
    const uint64_t tag = (uint64_t{random()} << 32) | random();
    const std::string name = ".dorvane-" + std::to_string(tag) + ".tmp";
    path_ = NativePath::FromNative(DirectoryPart(target.native()) +
                                   NativeString(name.begin(), name.end()));
    file_ = File::CreateNew(path_);
  }
  created_ = static_cast<bool>(file_);
  if (!created_) {
    error_ = file_.OpenError();
    return;
  }
  file_.TakeAccessOf(target);
}

TemporaryFile::~TemporaryFile() {
  if (placed_ || !created_) return;
  file_ = File();  // closed first: some systems cannot remove an open file
  RemoveFile(path_);
}

bool TemporaryFile::PutInPlace(const NativePath& target) {
  placed_ = RenameFile(path_, target);
  return placed_;
}

}  // namespace dorvane
