/*
 * Describes a file by its path in Windows terms, turning what statx reports into FILETIME ticks
 * and attribute bits.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace dorvane {
namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000;  // 1970-01-01 as FILETIME

// A tick is 100 nanoseconds: 1 second and 250 nanoseconds after the Unix epoch give
// 116444736010000002. Times before 1970 become 0.
uint64_t Ticks(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return kUnixEpochTicks + static_cast<uint64_t>(seconds) * kTicksPerSecond +
         static_cast<uint64_t>(nanoseconds) / 100;
}

uint32_t AttributesOf(mode_t mode) {
  // The whole mode sits in the upper 16 bits: 0100644 gives 0x81A40000 before the flags are added.
  uint32_t attributes = (static_cast<uint32_t>(mode) << 16) | kAttributeUnixExtension;
  if (S_ISDIR(mode)) attributes |= kAttributeDirectory;
  if ((mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

}  // namespace

std::optional<FileInfo> FileInfoOf(const NativePath& path) {
  struct statx facts {};
  // With no flags statx follows a link, so the facts are its target's.
  if (::statx(AT_FDCWD, path.native().c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0) {
    return std::nullopt;
  }
  FileInfo info;
  info.size = facts.stx_size;
  info.is_directory = S_ISDIR(facts.stx_mode);
  info.attributes = AttributesOf(facts.stx_mode);
  info.last_write_time = Ticks(facts.stx_mtime.tv_sec, facts.stx_mtime.tv_nsec);
  // Not every file system records a birth time; the last write is the best stand-in.
  info.creation_time = (facts.stx_mask & STATX_BTIME) != 0
                           ? Ticks(facts.stx_btime.tv_sec, facts.stx_btime.tv_nsec)
                           : info.last_write_time;
  return info;
}

}  // namespace dorvane
