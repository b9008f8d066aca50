/*
 * Creates a temporary file beside a target, to be written by the caller and then renamed over it.
 * The constructor leaves either an open file or an error, so created() has to be checked first.
 * PutInPlace settles whether the destructor deletes the file.
 */
#include "platform/temporary_file.h"

#include <random>

#include "platform/path_parts.h"

namespace dorvane {
namespace {

NativeString DirectoryOf(const NativeString& path) {
  return NativeString(
      DirectoryPart(std::basic_string_view<NativeChar>(path), IsNativePathSeparator));
}

}  // namespace

NativeString FreshHiddenName() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  const std::string name = ".dorvane-" + std::to_string(generator()) + ".tmp";
  return NativeString(name.begin(), name.end());
}

TemporaryFile::TemporaryFile(const NativePath& target) {
  if (IsDirectory(target)) {
    error_ = SystemErrorFor(Refusal::kIsDirectory);
    return;
  }
  // A rename can replace a file whose permissions forbid writing, so this is checked here.
  if (IdentityOf(target) && !MayWriteFile(target)) {
    error_ = SystemErrorFor(Refusal::kAccessDenied);
    return;
  }
  for (int attempt = 0; attempt < kFreshNameAttempts && !file_; ++attempt) {
    path_ = NativePath::FromNative(DirectoryOf(target.native()) + FreshHiddenName());
    file_ = File::CreateNew(path_);
  }
  // Kept apart from file_, which the caller may move out while the destructor still has to remove
  // the path.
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
