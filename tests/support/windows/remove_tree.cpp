#include "remove_tree.h"

#include <windows.h>

#include <string>
#include <vector>

namespace dorvane::testing {
namespace {

/// The path a handle reaches, without a "\\?\" prefix; empty when it cannot be told.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring final_path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(),
                                                 static_cast<DWORD>(final_path.size()), 0);
  if (length == 0 || length >= final_path.size()) return {};
  final_path.resize(length);
  if (final_path.rfind(L"\\\\?\\", 0) == 0) final_path.erase(0, 4);
  return final_path;
}

/// Opens an entry for its attributes, and for deletion when asked, following links unless
/// flags say otherwise.
HANDLE OpenEntry(const std::wstring& path, DWORD access, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

/// Where the entry of this name lies if it is no link: its name inside where its parent
/// resolves to, whatever links lead to that parent. Empty when it cannot be told.
std::wstring OwnPlace(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD full_length =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (full_length == 0 || full_length >= full.size()) return {};
  full.resize(full_length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  const size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == full.size()) return {};
  const HANDLE parent = OpenEntry(full.substr(0, slash + 1), 0, 0);
  if (parent == INVALID_HANDLE_VALUE) return {};
  std::wstring place = FinalPathOf(parent);
  CloseHandle(parent);
  if (place.empty()) return {};
  if (place.back() != L'\\') place += L'\\';
  return place + full.substr(slash + 1);
}

/// Whether the handle reaches the entry of that name itself rather than a link's target.
/// Under Wine a POSIX symbolic link opens its target whatever the flags, and deleting through
/// it deletes the target; a link to a file even looks like a plain file.
bool ReachesItself(HANDLE handle, const std::wstring& path) {
  const std::wstring reached = FinalPathOf(handle);
  const std::wstring place = OwnPlace(path);
  return !reached.empty() && !place.empty() &&
         CompareStringOrdinal(reached.c_str(), -1, place.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool OpensItself(const std::wstring& path) {
  const HANDLE entry = OpenEntry(path, 0, 0);
  if (entry == INVALID_HANDLE_VALUE) return false;
  const bool itself = ReachesItself(entry, path);
  CloseHandle(entry);
  return itself;
}

/// Removes a link itself, never its target: through a handle that is the link's own, as
/// Windows opens it. Wine opens the target instead, and the link stays.
void RemoveLink(const std::wstring& path) {
  const HANDLE link = OpenEntry(path, DELETE, FILE_FLAG_OPEN_REPARSE_POINT);
  if (link == INVALID_HANDLE_VALUE) return;
  if (ReachesItself(link, path)) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(link, FileDispositionInfo, &remove, sizeof remove);
  }
  CloseHandle(link);
}

void RemoveEntry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    RemoveLink(path);  // never descended into
    return;
  }
  if (!OpensItself(path)) return;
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
