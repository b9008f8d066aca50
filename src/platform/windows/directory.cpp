#include "platform/directory.h"

#include <windows.h>

#include <cctype>
#include <utility>

#include "platform/ascii.h"
#include "platform/windows/wide_path.h"

namespace dorvane {
namespace {

// Windows offers no creation relative to an open directory through its documented API. Each
// directory is instead held open without delete sharing while it is in use, which bars
// renaming or removing it (and so swapping it for a link) until it is closed; entries are
// then reached by path below it, and reparse points (links, junctions) are opened as
// themselves, never followed.
constexpr DWORD kPinningShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int LastError() {
  return static_cast<int>(GetLastError());
}

bool IsDeviceName(const std::u16string& part) {
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every directory, with any extension.
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  stem = AsciiUppered<char16_t>(stem);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" ||
      stem == u"CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT")) &&
         stem[3] >= u'1' && stem[3] <= u'9';
}

// A part the system would read as something else than a plain name below its directory: a
// stream or drive (":"), a device, wildcards, or a name that path normalisation would change
// (trailing dots and spaces are dropped, so "..." and ". " would climb or vanish).
bool IsPlainPart(const std::u16string& part) {
  if (part.empty() || part.find_first_of(u":*?\"<>|/\\") != std::u16string::npos) return false;
  if (part.back() == u'.' || part.back() == u' ') return false;
  for (char16_t c : part) {
    if (c < 0x20) return false;
  }
  return !IsDeviceName(part);
}

/// True, with the system's error set, for a name that must not be reached by path.
bool Refused(const std::u16string& name) {
  if (IsPlainPart(name)) return false;
  SetLastError(ERROR_INVALID_NAME);
  return true;
}

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

EntryType TypeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryType::kOther;
  return EntryType::kFile;
}

EntryStatus StatusFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  EntryStatus status;
  status.type = TypeOf(info.dwFileAttributes);
  status.identity.volume = info.dwVolumeSerialNumber;
  status.identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified =
      static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                           info.ftLastWriteTime.dwLowDateTime);
  return status;
}

/// The entry itself (a link as a link), opened for its attributes only.
EntryStatus StatusOfPath(const NativePath& path) {
  HANDLE handle =
      CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, kNoFollow, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known ? StatusFrom(info) : EntryStatus{};
}

}  // namespace

void Directory::Close() {
  if (handle_ != kInvalid) CloseHandle(AsHandle(handle_));
  handle_ = kInvalid;
}

Directory Directory::Open(const NativePath& path) {
  const NativePath named = path.empty() ? NativePath(".") : path;
  HANDLE handle = CreateFileW(WidePath(named), 0, kPinningShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  Directory directory = handle == INVALID_HANDLE_VALUE ? Failed(LastError()) : Directory();
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE) {
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      CloseHandle(handle);
      directory = Failed(ERROR_DIRECTORY);
    } else {
      directory.handle_ = reinterpret_cast<intptr_t>(handle);
    }
  }
  directory.path_ = path;
  return directory;
}

Directory Directory::OpenChild(const NativeString& name, bool create) const {
  const NativePath path = PathOf(name);
  if (Refused(name)) {
    Directory failed = Failed(ERROR_INVALID_NAME);
    failed.path_ = path;
    return failed;
  }
  if (create && !CreateDirectoryW(WidePath(path), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    Directory failed = Failed(LastError());
    failed.path_ = path;
    return failed;
  }
  HANDLE handle =
      CreateFileW(WidePath(path), 0, kPinningShare, nullptr, OPEN_EXISTING, kNoFollow, nullptr);
  Directory child = handle == INVALID_HANDLE_VALUE ? Failed(LastError()) : Directory();
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE) {
    if (!GetFileInformationByHandle(handle, &info) ||
        TypeOf(info.dwFileAttributes) != EntryType::kDirectory) {
      CloseHandle(handle);
      child = Failed(ERROR_DIRECTORY);  // a link or a file in the way
    } else {
      child.handle_ = reinterpret_cast<intptr_t>(handle);
    }
  }
  child.path_ = path;
  return child;
}

std::vector<ListedEntry> Directory::List() const {
  return ListDirectoriesAnd([](const NativeString&) { return true; });
}

std::vector<ListedEntry> Directory::ListDirectoriesAnd(
    const std::function<bool(const NativeString&)>& wanted) const {
  std::vector<ListedEntry> entries;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(WidePath(PathOf(u"*")), &data);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    if (IsDotEntry(data.cFileName)) continue;
    const std::u16string name = reinterpret_cast<const char16_t*>(data.cFileName);
    // The attributes the search gives are only a hint; the look-up decides what is kept.
    const bool is_wanted = wanted(name);
    if (!is_wanted && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    EntryStatus status = StatusOfPath(PathOf(name));
    if (status.type == EntryType::kMissing) continue;
    if (!is_wanted && status.type != EntryType::kDirectory) continue;
    entries.push_back({name, status});
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return entries;
}

EntryStatus Directory::Status(const NativeString& name) const {
  if (Refused(name)) return {};
  return StatusOfPath(PathOf(name));
}

File Directory::OpenForReading(const NativeString& name) const {
  if (Refused(name)) return File::Failed(ERROR_INVALID_NAME);
  HANDLE handle = CreateFileW(WidePath(PathOf(name)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File::Failed(LastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      TypeOf(info.dwFileAttributes) != EntryType::kFile) {
    CloseHandle(handle);
    return File::Failed(ERROR_ACCESS_DENIED);
  }
  return File(reinterpret_cast<intptr_t>(handle));
}

File Directory::CreateNew(const NativeString& name) const {
  if (Refused(name)) return File::Failed(ERROR_INVALID_NAME);
  // DELETE for File::RemoveOnClose; others still may not remove it (no delete sharing).
  HANDLE handle = CreateFileW(WidePath(PathOf(name)), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File::Failed(LastError());
  return File(reinterpret_cast<intptr_t>(handle));
}

File Directory::CreateUnnamed() const {
  return File::Failed(ERROR_NOT_SUPPORTED);  // every file has a name here
}

bool Directory::Link(File&, const NativeString&) const {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool Directory::Rename(const NativeString& from, const Directory& to,
                       const NativeString& to_name) const {
  if (Refused(from) || Refused(to_name)) return false;
  return MoveFileExW(WidePath(PathOf(from)), WidePath(to.PathOf(to_name)),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Directory::Replace(const NativeString& from, const NativeString& name) const {
  return Rename(from, *this, name);
}

bool Directory::Remove(const NativeString& name) const {
  if (Refused(name)) return false;
  const NativePath path = PathOf(name);
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  // A directory link is removed as a directory; what it points to stays.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return RemoveDirectoryW(WidePath(path)) != 0;
  }
  return DeleteFileW(WidePath(path)) != 0;
}

bool Directory::RemoveIfSame(const NativeString& name, const FileIdentity& identity) const {
  if (Refused(name)) return false;
  // Looked at and removed through one handle: what goes is the file looked at.
  HANDLE handle = CreateFileW(WidePath(PathOf(name)), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, kNoFollow, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool removed = GetFileInformationByHandle(handle, &info) != 0;
  if (removed && StatusFrom(info).identity == identity) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
  }
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return removed;
}

bool Directory::RemoveIfUnlocked(const NativeString& name, int64_t idle_seconds) const {
  constexpr int64_t kTicksASecond = 10000000;  // of a FILETIME
  const EntryStatus status = Status(name);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks =
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  if (Refused(name) || status.type != EntryType::kFile ||
      ticks - status.modified < idle_seconds * kTicksASecond) {
    return false;
  }
  // A writer has it open without delete sharing: the system refuses while it lives.
  return DeleteFileW(WidePath(PathOf(name))) != 0;
}

bool Directory::RemoveEmptyDirectory(const NativeString& name) const {
  if (Refused(name)) return false;
  return RemoveDirectoryW(WidePath(PathOf(name))) != 0;
}

bool Directory::MakeSymbolicLink(const std::string&, const NativeString&) const {
  // Making links needs a privilege most Windows users lack; extraction skips them.
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool Directory::MakeHardLink(const NativeString& existing, const Directory& to,
                             const NativeString& name) const {
  if (Refused(existing) || Refused(name)) return false;
  return CreateHardLinkW(WidePath(to.PathOf(name)), WidePath(PathOf(existing)), nullptr) != 0;
}

bool Directory::MayWrite(const NativeString& name) const {
  if (Refused(name)) return false;
  return MayWriteFile(PathOf(name));
}

}  // namespace dorvane
