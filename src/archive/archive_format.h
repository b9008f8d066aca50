// The archive formats the archive code knows, by its own names.
#pragma once

namespace dorvane {

enum class ArchiveFormat {
  kZip,
  kBzip2,
  kRar,  // RAR 1.5 to 4, and RAR5 under the same extensions
  kArj,
  kCompress,  // Unix compress (.Z)
  kLzh,
  kSevenZip,
  kCab,
  kLzma,  // lzma and lzma86 under the same extensions
  kIso,   // ISO 9660 and UDF images
  kXar,
  kCompound,  // MSI and other compound files
  kRpm,
  kTar,
  kGzip,
};

/// True for formats that hold one stream without a name of its own (gzip may store one).
constexpr bool IsSingleStream(ArchiveFormat format) {
  return format == ArchiveFormat::kBzip2 || format == ArchiveFormat::kCompress ||
         format == ArchiveFormat::kLzma || format == ArchiveFormat::kGzip;
}

}  // namespace dorvane
