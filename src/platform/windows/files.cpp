#include "platform/files.h"

#include <windows.h>

#include <utility>

namespace dorvane {
namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

intptr_t Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<intptr_t>(handle);
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

std::optional<DosDateTime> LocalDosTime(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local)) return std::nullopt;
  if (!FileTimeToDosDateTime(&local, &date, &time)) return std::nullopt;
  return (static_cast<DosDateTime>(date) << 16) | time;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A directory search, closed when the object goes.
class Search {
 public:
  explicit Search(const std::string& pattern) : handle_(FindFirstFileA(pattern.c_str(), &data_)) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
  const WIN32_FIND_DATAA& Entry() const { return data_; }
  bool Next() { return FindNextFileA(handle_, &data_) != 0; }

 private:
  WIN32_FIND_DATAA data_{};
  HANDLE handle_;
};

}  // namespace

const char16_t kDefaultOutputDirectory[] = u"c:\\temp\\";

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalid)), open_error_(other.open_error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
    open_error_ = other.open_error_;
  }
  return *this;
}

File::~File() {
  Close();
}

File File::Failed(int error) {
  File file;
  file.open_error_ = error;
  return file;
}

File File::OpenForReading(const std::string& path) {
  File file(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

File File::CreateForWriting(const std::string& path) {
  File file(Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

File File::CreateNew(const std::string& path) {
  File file(Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

int64_t File::Read(void* buffer, size_t size) {
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, chunk, &got, nullptr)) return -1;
  return got;
}

int64_t File::ReadAt(void* buffer, size_t size, uint64_t offset) {
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, chunk, &got, &at)) {
    // A synchronous handle read at or past the end reports it as an error.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

bool File::WriteAll(const void* buffer, size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

std::optional<uint64_t> File::Seek(int64_t offset, int origin) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return std::nullopt;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(AsHandle(handle_), distance, &position, kMethods[origin])) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(position.QuadPart);
}

std::optional<uint64_t> File::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle_), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool File::SetSize(uint64_t size) {
  const std::optional<uint64_t> position = Seek(0, 1);
  if (!position || !Seek(static_cast<int64_t>(size), 0)) return false;
  const bool done = SetEndOfFile(AsHandle(handle_)) != 0;
  Seek(static_cast<int64_t>(*position), 0);
  return done;
}

std::optional<FileIdentity> File::Identity() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle_), &info)) return std::nullopt;
  return IdentityFrom(info);
}

bool File::SetPermissions(uint32_t) {
  return true;
}

bool File::IsRegular() {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(AsHandle(handle_), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool File::TakeAccessOf(const std::string& path) {
  // Windows files carry no permission bits: what a replaced file keeps is its hidden and
  // system marks; its access rights come from the directory, as the new file's do.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (kept == 0) return true;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    basic.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | kept;
    SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic);
  }
  return true;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  const bool closed = CloseHandle(AsHandle(std::exchange(handle_, kInvalid))) != 0;
  return closed;
}

std::optional<FoundEntry> FindFirst(const std::string& pattern) {
  Search search(pattern);
  if (!search.Found()) return std::nullopt;
  const WIN32_FIND_DATAA& data = search.Entry();
  FoundEntry entry;
  entry.name = data.cFileName;
  entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.last_write = LocalDosTime(data.ftLastWriteTime);
  return entry;
}

bool FileExistsTest(const std::string& path) {
  const std::optional<FoundEntry> entry = FindFirst(path);
  return entry && !entry->is_directory && entry->last_write.has_value();
}

std::string ExtensionOf(std::string_view name) {
  const size_t dot = name.find_last_of(".\\:");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

std::string FullPath(const std::string& path) {
  const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsPlainFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::string trimmed = path;
  while (trimmed.size() > 1 && IsPathSeparator(trimmed.back())) trimmed.pop_back();
  const size_t separator = trimmed.find_last_of("\\/");
  if (separator != std::string::npos && separator > 0 && trimmed[separator - 1] != ':') {
    CreateDirectories(trimmed.substr(0, separator));
  }
  return CreateDirectoryA(trimmed.c_str(), nullptr) != 0 || IsDirectory(trimmed);
}

bool RemoveFile(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // No access rights and backup semantics: directories open too, and nobody is locked out.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return IdentityFrom(info);
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string resolved(MAX_PATH, '\0');
  DWORD length =
      GetFinalPathNameByHandleA(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length);
    length =
        GetFinalPathNameByHandleA(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  // The system answers in its long form: \\?\C:\... or \\?\UNC\server\share\...
  if (resolved.starts_with("\\\\?\\UNC\\")) return "\\\\" + resolved.substr(8);
  if (resolved.starts_with("\\\\?\\")) return resolved.substr(4);
  return resolved;
}

bool MayWriteFile(const std::string& path) {
  const DWORD attributes =
      path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  // The access check: opening an existing file for writing changes nothing in it.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool IsNotFoundError(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int SystemErrorFor(Refusal) {
  // What the system itself answers for a directory or a read-only file opened for writing.
  return ERROR_ACCESS_DENIED;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& directory, int* error) {
  std::vector<DirectoryEntry> entries;
  if (error != nullptr) *error = 0;
  Search search(JoinPath(directory, "*"));
  if (!search.Found()) {
    // Every directory lists "." at least: finding nothing means it could not be read.
    if (error != nullptr) *error = static_cast<int>(GetLastError());
    return entries;
  }
  do {
    const WIN32_FIND_DATAA& data = search.Entry();
    if (IsDotEntry(data.cFileName)) continue;
    const DWORD attributes = data.dwFileAttributes;
    DirectoryEntry entry;
    entry.name = data.cFileName;
    entry.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.is_regular =
        !entry.is_directory && !entry.is_link && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    entry.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entries.push_back(std::move(entry));
  } while (search.Next());
  return entries;
}

bool FileSystemRefusesWindowsNames() {
  return true;
}

char PathSeparator() {
  return '\\';
}

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (IsPathSeparator(directory.back()) || directory.back() == ':') return directory + name;
  return directory + PathSeparator() + name;
}

}  // namespace dorvane
