/*
 * Reads a path's size, attributes and times in one query, without a file handle to close, and
 * joins the 32-bit halves Windows returns.
 */
#include "platform/file_info.h"

#include <windows.h>

#include "platform/windows/wide_path.h"

namespace dorvane {
namespace {

uint64_t Ticks(const FILETIME& time) {
  // Widening before the shift keeps the high bits: halves 1 and 2 give 4294967298.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<FileInfo> FileInfoOf(const NativePath& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WidePath(path), GetFileExInfoStandard, &data)) return std::nullopt;
  FileInfo info;
  info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.attributes = data.dwFileAttributes;
  info.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.creation_time = Ticks(data.ftCreationTime);
  info.last_write_time = Ticks(data.ftLastWriteTime);
  return info;
}

}  // namespace dorvane
