#include "platform/files.h"

#include <windows.h>

#include <utility>

#include "platform/path_parts.h"
#include "platform/text.h"
#include "platform/windows/wide_path.h"

namespace dorvane {
namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, and that value goes back as an
// integer. The callers read the last error straight afterwards, before another system call can
// replace it.
intptr_t Open(const NativePath& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE handle = CreateFileW(WidePath(path), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<intptr_t>(handle);
}

// A file index is unique only within its volume, so two identities mean the same file only when
// both fields agree.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

// The date goes in the high 16 bits and the time in the low 16: local noon on 1 January 2000 gives
// 0x28216000. DOS dates start in 1980, so an earlier time gives nothing.
std::optional<DosDateTime> LocalDosTime(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local)) return std::nullopt;
  if (!FileTimeToDosDateTime(&local, &date, &time)) return std::nullopt;
  return (static_cast<DosDateTime>(date) << 16) | time;
}

// Matches "." and ".." alone: ".git" fails at its second character and "..a" at its third.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

/// A listed name as 8-bit text, as the system's 8-bit search would give it.
std::string AnsiName(const wchar_t* name) {
  return ToAnsi(reinterpret_cast<const char16_t*>(name));
}

// A directory search, closed when the object goes.
class Search {
 public:
  explicit Search(const NativePath& pattern) : handle_(FindFirstFileW(WidePath(pattern), &data_)) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The reference is to the one buffer that Next overwrites, so copy whatever must outlast the
  // step.
  const WIN32_FIND_DATAW& Entry() const { return data_; }
  bool Next() { return FindNextFileW(handle_, &data_) != 0; }

 private:
  // Must stay declared before handle_: members are initialized in this order, and FindFirstFileW
  // fills data_ while handle_ is being initialized. The other way round, the {} would wipe the
  // first entry.
  WIN32_FIND_DATAW data_{};
  HANDLE handle_;
};

}  // namespace

const char16_t kDefaultOutputDirectory[] = u"c:\\temp\\";

// The error code is copied along, so a failed open keeps its reason when the File is moved.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalid)), open_error_(other.open_error_) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the very handle it is meant to keep.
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

File File::OpenForReading(const NativePath& path) {
  // While this handle is open, others may open the file for reading but not for writing or
  // deleting.
  File file(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

File File::Duplicate() const {
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  if (handle_ == kInvalid ||
      !DuplicateHandle(GetCurrentProcess(), AsHandle(handle_), GetCurrentProcess(), &duplicate, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    return Failed(handle_ == kInvalid ? ERROR_INVALID_HANDLE : static_cast<int>(GetLastError()));
  }
  return File(reinterpret_cast<intptr_t>(duplicate));
}

File File::CreateForWriting(const NativePath& path) {
  // CREATE_ALWAYS empties an existing file at once, so its old content is gone even if nothing is
  // written afterwards.
  File file(Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

File File::CreateNew(const NativePath& path) {
  // CREATE_NEW fails when the name exists. The system tests and creates in one step, so two
  // callers can't both get the file.
  File file(Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  if (!file) file.open_error_ = static_cast<int>(GetLastError());
  return file;
}

// May return less than asked, so a caller that needs everything must loop: a request for
// 0x50000000 bytes reads at most 0x40000000, as ReadFile takes a 32-bit count. Zero means the end
// of the file, -1 a failure.
int64_t File::Read(void* buffer, size_t size) {
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, chunk, &got, nullptr)) return -1;
  return got;
}

int64_t File::ReadAt(void* buffer, size_t size, uint64_t offset) {
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  // The offset travels in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1. On a
  // synchronous handle this read also moves the file position, so a following Read goes on from
  // where it ended.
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
    // A successful write of zero bytes counts as failure, since the loop would otherwise never
    // end. After a failure, earlier chunks are already in the file.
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
  // The origin indexes kMethods: 0 counts from the start, 1 from the current position, 2 from the
  // end. This test keeps other values from reading outside the table.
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
  // SetEndOfFile cuts or extends the file at the current position, so the position is noted, moved
  // to the new size and put back. Shrinking to 10 bytes from position 50 leaves the position at
  // 50, beyond the new end.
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
  // The type is tested first, so pipes and consoles are ruled out before the attributes are read.
  return GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(AsHandle(handle_), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool File::TakeAccessOf(const NativePath& path) {
  // Windows files carry no permission bits: what a replaced file keeps is its hidden and
  // system marks; its access rights come from the directory, as the new file's do.
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (kept == 0) return true;
  FILE_BASIC_INFO basic{};
  // The current values are read first because the call below writes the whole structure, times
  // included.
  if (GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is removed before the marks are added:
    // 0x80 with hidden (0x2) becomes 0x2.
    basic.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | kept;
    SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic);
  }
  return true;
}

bool File::LockForWriting() {
  return true;  // opened for writing without delete sharing: no one else can remove it
}

bool File::RemoveOnClose(bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  // handle_ is reset as the handle is closed, so a second Close, or the destructor after it, does
  // nothing and the handle is not closed twice.
  const bool closed = CloseHandle(AsHandle(std::exchange(handle_, kInvalid))) != 0;
  return closed;
}

// The pattern may hold wildcards; only the first match is returned, and its name comes without the
// directory. The write time stays empty when it can't be expressed as a DOS date.
std::optional<FoundEntry> FindFirst(const NativePath& pattern) {
  Search search(pattern);
  if (!search.Found()) return std::nullopt;
  const WIN32_FIND_DATAW& data = search.Entry();
  FoundEntry entry;
  entry.name = AnsiName(data.cFileName);
  entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.last_write = LocalDosTime(data.ftLastWriteTime);
  return entry;
}

bool FileExistsTest(const NativePath& path) {
  const std::optional<FoundEntry> entry = FindFirst(path);
  // The time counts too: a file whose write time has no DOS form, such as one from 1975, tests as
  // absent.
  return entry && !entry->is_directory && entry->last_write.has_value();
}

std::string ExtensionOf(std::string_view name) {
  // Whichever of the three characters comes last decides: "x.tar.gz" gives ".gz" with its dot,
  // while "a.b\c" gives nothing because the backslash comes after the dot.
  const size_t dot = name.find_last_of(".\\:");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

NativePath FullPath(const NativePath& path) {
  // Given no buffer, the call returns the room needed with the terminating zero; given enough, the
  // length without it. For "C:\a" that is 5, then 4.
  const DWORD size = GetFullPathNameW(WidePath(path), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::u16string full(size, u'\0');
  const DWORD length =
      GetFullPathNameW(WidePath(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  // A length that doesn't fit means the answer grew between the calls, as when the current
  // directory changes. The path then goes back as it came.
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return NativePath::FromNative(std::move(full));
}

std::string FullPath(const std::string& path) {
  return FullPath(NativePath(path)).MessageText();
}

bool IsDirectory(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsPlainFile(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  // Links fail because of their reparse point, even when they lead to a plain file.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool CreateDirectories(const NativePath& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::u16string trimmed = path.native();
  while (trimmed.size() > 1 && IsNativePathSeparator(trimmed.back())) trimmed.pop_back();
  const NativePath directory = NativePath::FromNative(trimmed);
  // The parent first, unless the path has none or it is a drive's root.
  const size_t name_start = LastPartStart(std::u16string_view(trimmed), IsNativePathSeparator);
  // name_start - 1 is the separator before the last part. For "c:\x\y" the last part starts at 5,
  // so "c:\x" is made first; there it starts at 3, index 1 holds the colon, and the recursion
  // stops.
  if (name_start > 1 && trimmed[name_start - 2] != u':') {
    CreateDirectories(NativePath::FromNative(trimmed.substr(0, name_start - 1)));
  }
  // The parent's result is not needed, as this call fails without a parent. The second test
  // accepts a directory that someone else made in the meantime.
  return CreateDirectoryW(WidePath(directory), nullptr) != 0 || IsDirectory(directory);
}

bool RemoveFile(const NativePath& path) {
  return DeleteFileW(WidePath(path)) != 0;
}

bool RemoveEmptyDirectory(const NativePath& path) {
  return RemoveDirectoryW(WidePath(path)) != 0;
}

bool RenameFile(const NativePath& from, const NativePath& to) {
  // An existing target file is replaced. Without MOVEFILE_COPY_ALLOWED a move to another volume
  // fails instead of turning into a copy.
  return MoveFileExW(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::optional<FileIdentity> IdentityOf(const NativePath& path) {
  // No access rights and backup semantics: directories open too, and nobody is locked out.
  HANDLE handle =
      CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return IdentityFrom(info);
}

std::optional<NativePath> ResolvedPath(const NativePath& path) {
  if (path.empty()) return std::nullopt;
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links, so the name asked of this handle
  // is the target's. A path that doesn't exist gives nothing.
  HANDLE handle =
      CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::u16string resolved(MAX_PATH, u'\0');
  const auto final_name = [&] {
    return GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(resolved.data()),
                                     static_cast<DWORD>(resolved.size()), 0);
  };
  DWORD length = final_name();
  // A buffer that is too small returns the size needed, terminating zero included. An answer of
  // 300 for 260 units leads to a buffer of 300, and the second call then returns 299.
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = final_name();
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  // The system answers in its long form: \\?\C:\... or \\?\UNC\server\share\...
  if (resolved.starts_with(u"\\\\?\\UNC\\")) {
    // The prefix is eight characters long: \\?\UNC\server\share becomes \\server\share. This case
    // must be tested before the shorter prefix, which matches the same text.
    return NativePath::FromNative(u"\\\\" + resolved.substr(8));
  }
  if (resolved.starts_with(u"\\\\?\\")) return NativePath::FromNative(resolved.substr(4));
  return NativePath::FromNative(std::move(resolved));
}

bool MayWriteFile(const NativePath& path) {
  const DWORD attributes =
      path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(path));
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  // The access check: opening an existing file for writing changes nothing in it.
  HANDLE handle = CreateFileW(WidePath(path), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // This also refuses a file that another program holds open without sharing it for writing.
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

std::vector<DirectoryEntry> ListDirectory(const NativePath& directory, int* error) {
  std::vector<DirectoryEntry> entries;
  // Cleared first, so a nonzero value afterwards tells an unreadable directory from one without
  // entries.
  if (error != nullptr) *error = 0;
  Search search(JoinPath(directory, NativePath::FromNative(u"*")));
  if (!search.Found()) {
    // Every directory lists "." at least: finding nothing means it could not be read.
    if (error != nullptr) *error = static_cast<int>(GetLastError());
    return entries;
  }
  do {
    const WIN32_FIND_DATAW& data = search.Entry();
    // In a do-while loop, continue goes to the condition, so Next still runs.
    if (IsDotEntry(data.cFileName)) continue;
    const DWORD attributes = data.dwFileAttributes;
    DirectoryEntry entry;
    entry.name = reinterpret_cast<const char16_t*>(data.cFileName);
    // A link to a directory sets both is_link and is_directory, so a recursive walk must look at
    // is_link if it is not to follow links.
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

bool IsNativePathSeparator(NativeChar c) {
  return c == u'\\' || c == u'/';
}

// A drive's ":" ends a part too: "C:" joined with "x" is "C:x", on that drive's current
// directory.
std::string JoinPath(const std::string& directory, const std::string& name) {
  return JoinedPath(directory, name, '\\', IsSeparatorOrDrive<char>);
}

NativePath JoinPath(const NativePath& directory, const NativePath& name) {
  return NativePath::FromNative(
      JoinedPath(directory.native(), name.native(), u'\\', IsSeparatorOrDrive<char16_t>));
}

}  // namespace dorvane
