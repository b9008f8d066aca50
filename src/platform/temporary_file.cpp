#include "platform/temporary_file.h"

#include <random>
#include <string_view>

#include "platform/error.h"
#include "platform/path_parts.h"

namespace dorvane {
namespace {

NativeString DirectoryOf(const NativeString& path) {
  return NativeString(
      DirectoryPart(std::basic_string_view<NativeChar>(path), IsNativePathSeparator));
}

constexpr std::string_view kHiddenPrefix = ".dorvane-";
constexpr std::string_view kReplacementSuffix = ".new";

// A writer lets go of its file just before renaming it into place; one untouched this long
// is no such file. (Clocks of network file systems may differ by some seconds.)
constexpr int64_t kLeftoverIdleSeconds = 60;

NativeString FreshName(std::string_view suffix) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  const std::string name =
      std::string(kHiddenPrefix) + std::to_string(generator()) + std::string(suffix);
  return NativeString(name.begin(), name.end());
}

}  // namespace

NativeString FreshHiddenName() {
  return FreshName(".tmp");
}

NativeString FreshReplacementName() {
  return FreshName(kReplacementSuffix);
}

bool IsReplacementName(const NativeString& name) {
  const size_t fixed = kHiddenPrefix.size() + kReplacementSuffix.size();
  if (name.size() <= fixed || name.size() > fixed + 20) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const NativeChar unit = name[i];
    if (i < kHiddenPrefix.size()) {
      if (unit != static_cast<NativeChar>(kHiddenPrefix[i])) return false;
    } else if (i >= name.size() - kReplacementSuffix.size()) {
      if (unit != static_cast<NativeChar>(
                      kReplacementSuffix[i + kReplacementSuffix.size() - name.size()])) {
        return false;
      }
    } else if (unit < '0' || unit > '9') {
      return false;
    }
  }
  return true;
}

void RemoveLeftoverReplacements(const Directory& directory) {
  for (const ListedEntry& entry : directory.ListDirectoriesAnd(IsReplacementName)) {
    if (entry.status.type != EntryType::kFile || !IsReplacementName(entry.name)) continue;
    directory.RemoveIfUnlocked(entry.name, kLeftoverIdleSeconds);
  }
}

TemporaryFile::TemporaryFile(const NativePath& target) {
  if (IsDirectory(target)) {
    error_ = SystemErrorFor(Refusal::kIsDirectory);
    return;
  }
  if (IdentityOf(target) && !MayWriteFile(target)) {
    error_ = SystemErrorFor(Refusal::kAccessDenied);
    return;
  }
  directory_ = Directory::Open(NativePath::FromNative(DirectoryOf(target.native())));
  if (!directory_) {
    error_ = directory_.OpenError();
    return;
  }
  file_ = directory_.CreateUnnamed();
  // Held from the start: the moment it has a name on its way into place, no other call
  // takes it for a dead writer's leftover.
  if (file_ && !file_.LockForWriting()) file_ = File();
  created_ = file_ || CreateNamed();
  if (created_) file_.TakeAccessOf(target);
}

bool TemporaryFile::CreateNamed() {
  RemoveLeftoverReplacements(directory_);
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const NativeString name = FreshReplacementName();
    File file = directory_.CreateNew(name);
    if (!file) {
      error_ = file.OpenError();
      continue;
    }
    // Another call's sweep may have taken it before the lock: then the name is not ours.
    if (file.LockForWriting() && directory_.Status(name).identity == file.Identity()) {
      name_ = name;
      file_ = std::move(file);
      // Where the system can, it goes with the process that writes it, whatever ends that.
      removes_on_close_ = file_.RemoveOnClose(true);
      return true;
    }
    error_ = LastSystemError();
  }
  return false;
}

bool TemporaryFile::NameUnnamed() {
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const NativeString name = FreshReplacementName();
    if (directory_.Link(file_, name)) {
      name_ = name;
      return true;
    }
    error_ = LastSystemError();
  }
  return false;
}

TemporaryFile::~TemporaryFile() {
  file_ = File();  // closed first: some systems cannot remove an open file
  if (placed_ || name_.empty()) return;
  directory_.Remove(name_);
}

bool TemporaryFile::Finish() {
  if (name_.empty() && !NameUnnamed()) return false;
  if ((!removes_on_close_ || file_.RemoveOnClose(false)) && file_.Close()) return true;
  error_ = LastSystemError();
  return false;
}

bool TemporaryFile::PutInPlace(const NativePath& target) {
  placed_ = RenameFile(directory_.PathOf(name_), target);
  if (!placed_) error_ = LastSystemError();
  return placed_;
}

}  // namespace dorvane
