#include "remove_tree.h"

#include <windows.h>

#include <string>
#include <vector>

namespace dorvane::testing {
namespace {

/// Whether the name opens the file itself. Under Wine a POSIX symbolic link to a file looks
/// like a plain file, and deleting it deletes its target; its final path is the target's.
bool OpensItself(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::wstring final_path(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
  CloseHandle(file);
  if (length == 0 || length >= final_path.size()) return false;
  final_path.resize(length);
  std::wstring full(32768, L'\0');
  const DWORD full_length =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (full_length == 0 || full_length >= full.size()) return false;
  full.resize(full_length);
  if (final_path.rfind(L"\\\\?\\", 0) == 0) final_path.erase(0, 4);
  return CompareStringOrdinal(final_path.c_str(), -1, full.c_str(), -1, TRUE) == CSTR_EQUAL;
}

void RemoveEntry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link of its own: a directory link goes with RemoveDirectory, never by descending.
    // (Wine cannot remove a POSIX link at all; it stays.)
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveDirectoryW(path.c_str());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::vector<std::pair<std::wstring, DWORD>> entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (const auto& [name, entry_attributes] : entries) {
      RemoveEntry(path + L"\\" + name, entry_attributes);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
    return;
  }
  if (!OpensItself(path)) return;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  DeleteFileW(path.c_str());
}

}  // namespace

void RemoveTree(const std::filesystem::path& root) {
  const std::wstring path = root.wstring();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) RemoveEntry(path, attributes);
}

}  // namespace dorvane::testing
