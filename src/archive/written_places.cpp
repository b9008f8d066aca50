/*
 * Records, under locks, the files an extraction writes below archive-like names, so that the next
 * pass can find them again. The hook from Recorder filters by name, adds each match to the
 * run-wide set and, when the name has an archive format, to this round's map. Take empties the map
 * into a sorted list, and Absorb moves another record over by way of Take and Record.
 */
#include "archive/written_places.h"

#include <algorithm>
#include <iterator>

#include "archive/format_table.h"
#include "platform/ascii.h"
#include "platform/text.h"

namespace dorvane {

namespace {

/// The name's extension without its dot, in capitals.
std::string UpperExtensionOf(const NativeString& name) {
  // "x.z01" gives "Z01"; a name without an extension gives an empty string, which callers must
  // allow for.
  std::string extension = UpperAnsi(AsciiExtensionOf(NativePath::FromNative(name)));
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return extension;
}

}  // namespace

void WrittenFiles::Add(const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.emplace(file.volume, file.index);
}

bool WrittenFiles::Holds(const FileIdentity& file) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count({file.volume, file.index}) != 0;
}

ItemSink::PlacedFile WrittenPlaces::Recorder() {
  // The hook keeps a plain pointer to this record, so the record must outlive the sink that calls
  // it.
  return [this](const Directory& parent, const ItemParts& parts,
                const std::optional<FileIdentity>& identity) {
    if (parts.empty()) return;
    const std::optional<ArchiveFormat> format = ArchiveFormatOfName(parts.back());
    if (!format && !MayBeVolumeName(parts.back())) return;
    // Without the system's word for the file written, the file standing there now stands in.
    const FileIdentity file = identity ? *identity : parent.Status(parts.back()).identity;
    // A volume name without a format of its own ends here: it counts as written by the run, but is
    // no archive to open.
    run_files_.Add(file);
    if (format) Record(parts, *format, file);
  };
}

void WrittenPlaces::Record(const ItemParts& parts, ArchiveFormat format, const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second write at the same parts keeps the first Place and only adds its identity to the list.
  Place& place = places_.try_emplace(JoinedParts(parts), Place{parts, format, {}}).first->second;
  place.files.push_back(file);
}

bool WrittenPlaces::Holds(const ItemParts& parts, const FileIdentity& file) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto place = places_.find(JoinedParts(parts));
  return place != places_.end() && std::find(place->second.files.begin(), place->second.files.end(),
                                             file) != place->second.files.end();
}

std::vector<WrittenPlaces::Place> WrittenPlaces::Take() {
  std::map<NativeString, Place> taken;
  {
    // Only the swap needs the lock; the moving and sorting below work on a local map while other
    // threads record.
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(places_);
  }
  std::vector<Place> places;
  places.reserve(taken.size());
  for (auto& [key, place] : taken) places.push_back(std::move(place));
  std::sort(places.begin(), places.end(), [](const Place& left, const Place& right) {
    return ComesBefore(left.parts, right.parts);
  });
  return places;
}

bool WrittenPlaces::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return places_.empty();
}

void WrittenPlaces::Absorb(WrittenPlaces& other) {
  // Take lets go of the other record's lock before Record takes this one's, so the two are never
  // held together.
  for (Place& place : other.Take()) {
    for (const FileIdentity& file : place.files) Record(place.parts, place.format, file);
  }
}

bool ComesBefore(const ItemParts& left, const ItemParts& right) {
  const NativeString left_key = ItemPlaceKey(left);
  const NativeString right_key = ItemPlaceKey(right);
  // Different parts can share a place key; the joined parts settle the tie, so the order doesn't
  // depend on who wrote first.
  if (left_key != right_key) return left_key < right_key;
  return JoinedParts(left) < JoinedParts(right);
}

NativeString JoinedParts(const ItemParts& parts) {
  NativeString joined;
  for (const NativeString& part : parts) {
    if (!joined.empty()) joined += NativeChar('/');
    joined += part;
  }
  return joined;
}

std::optional<ArchiveFormat> ArchiveFormatOfName(const NativeString& name) {
  return ArchiveFormatOf(AsciiExtensionOf(NativePath::FromNative(name)));
}

bool IsArchiveName(const NativeString& name) {
  return ArchiveFormatOfName(name).has_value();
}

bool MayBeVolumeName(const NativeString& name) {
  const std::string extension = UpperExtensionOf(name);
  // One leading letter is skipped, then at least two digits must follow and nothing else: "Z01"
  // and "001" pass, "R1" and "7Z" don't. The size test also covers an empty extension.
  const size_t digits_from = !extension.empty() && IsAsciiLetter(extension[0]) ? 1 : 0;
  return extension.size() >= digits_from + 2 &&
         std::all_of(extension.begin() + static_cast<std::ptrdiff_t>(digits_from), extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace dorvane
