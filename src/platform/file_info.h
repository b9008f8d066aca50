// What the archive writer records of a file: size, attributes and times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_path.h"

namespace dorvane {

/// Windows file-attribute bits, as archive formats store them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeSystem = 0x04;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
/// Set when the high 16 bits carry the POSIX mode (the convention archive engines use).
constexpr uint32_t kAttributeUnixExtension = 0x8000;

/// Times are FILETIME ticks: 100 ns since 1601-01-01 UTC; 0 means unknown.
struct FileInfo {
  uint64_t size = 0;
  uint32_t attributes = 0;
  uint64_t creation_time = 0;
  uint64_t last_write_time = 0;
  bool is_directory = false;
};

/// The facts of the file or directory at path, following links; nothing when it cannot be
/// examined.
std::optional<FileInfo> FileInfoOf(const NativePath& path);

}  // namespace dorvane
