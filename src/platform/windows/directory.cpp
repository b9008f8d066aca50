#include "platform/directory.h"

#include <windows.h>

#include <cctype>
#include <utility>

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

bool IsDeviceName(const std::string& part) {
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every directory, with any extension.
  std::string stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// A part the system would read as something else than a plain name below its directory: a
// stream or drive (":"), a device, wildcards, or a name that path normalisation would change
// (trailing dots and spaces are dropped, so "..." and ". " would climb or vanish).
bool IsPlainPart(const std::string& part) {
  if (part.empty() || part.find_first_of(":*?\"<>|/\\") != std::string::npos) return false;
  if (part.back() == '.' || part.back() == ' ') return false;
  for (unsigned char c : part) {
    if (c < 0x20) return false;
  }
  return !IsDeviceName(part);
}

/// True, with the system's error set, for a name that must not be reached by path.
bool Refused(const std::string& name) {
  if (IsPlainPart(name)) return false;
  SetLastError(ERROR_INVALID_NAME);
  return true;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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
EntryStatus StatusOfPath(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, kNoFollow, nullptr);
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

Directory Directory::Open(const std::string& path) {
  const std::string named = path.empty() ? "." : path;
  HANDLE handle = CreateFileA(named.c_str(), 0, kPinningShare, nullptr, OPEN_EXISTING,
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

Directory Directory::OpenChild(const std::string& name, bool create) const {
  const std::string path = PathOf(name);
  if (Refused(name)) {
    Directory failed = Failed(ERROR_INVALID_NAME);
    failed.path_ = path;
    return failed;
  }
  if (create && !CreateDirectoryA(path.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    Directory failed = Failed(LastError());
    failed.path_ = path;
    return failed;
  }
  HANDLE handle =
      CreateFileA(path.c_str(), 0, kPinningShare, nullptr, OPEN_EXISTING, kNoFollow, nullptr);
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
  std::vector<ListedEntry> entries;
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFileA(PathOf("*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    if (IsDotEntry(data.cFileName)) continue;
    EntryStatus status = StatusOfPath(PathOf(data.cFileName));
    if (status.type == EntryType::kMissing) continue;
    entries.push_back({data.cFileName, status});
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return entries;
}

EntryStatus Directory::Status(const std::string& name) const {
  if (Refused(name)) return {};
  return StatusOfPath(PathOf(name));
}

File Directory::OpenForReading(const std::string& name) const {
  if (Refused(name)) return File::Failed(ERROR_INVALID_NAME);
  HANDLE handle = CreateFileA(PathOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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

File Directory::CreateNew(const std::string& name) const {
  if (Refused(name)) return File::Failed(ERROR_INVALID_NAME);
  HANDLE handle = CreateFileA(PathOf(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File::Failed(LastError());
  return File(reinterpret_cast<intptr_t>(handle));
}

bool Directory::Rename(const std::string& from, const Directory& to,
                       const std::string& to_name) const {
  if (Refused(from) || Refused(to_name)) return false;
  return MoveFileExA(PathOf(from).c_str(), to.PathOf(to_name).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         0;
}

bool Directory::Remove(const std::string& name) const {
  if (Refused(name)) return false;
  const std::string path = PathOf(name);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A directory link is removed as a directory; what it points to stays.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return RemoveDirectoryA(path.c_str()) != 0;
  }
  return DeleteFileA(path.c_str()) != 0;
}

bool Directory::RemoveEmptyDirectory(const std::string& name) const {
  if (Refused(name)) return false;
  return RemoveDirectoryA(PathOf(name).c_str()) != 0;
}

bool Directory::MakeSymbolicLink(const std::string&, const std::string&) const {
  // Making links needs a privilege most Windows users lack; extraction skips them.
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool Directory::MakeHardLink(const std::string& existing, const Directory& to,
                             const std::string& name) const {
  if (Refused(existing) || Refused(name)) return false;
  return CreateHardLinkA(to.PathOf(name).c_str(), PathOf(existing).c_str(), nullptr) != 0;
}

bool Directory::MayWrite(const std::string& name) const {
  if (Refused(name)) return false;
  return MayWriteFile(PathOf(name));
}

}  // namespace dorvane
