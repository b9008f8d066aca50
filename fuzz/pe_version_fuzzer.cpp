// Arbitrary bytes as a PE image and as a version block: finding the version resource and
// looking values up must stay inside the input and end.
#include <cstdint>
#include <span>
#include <string>

#include "platform/pe_version_reader.h"

namespace {

void QueryEverything(std::span<const uint8_t> block) {
  using dorvane::pe::FindVersionValue;
  using dorvane::pe::VersionValueText;
  // The paths differ in shape on purpose: the root alone, doubled separators, no leading
  // separator, and a full path down to a value.
  static const char* kPaths[] = {"\\", "\\\\VarFileInfo\\\\Translation", "StringFileInfo",
                                 "\\StringFileInfo\\040904B0\\FileVersion"};
  for (const char* path : kPaths) {
    if (const auto value = FindVersionValue(block, path)) VersionValueText(*value);
  }
  const auto table = FindVersionValue(block, "\\VarFileInfo\\Translation");
  if (!table) return;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // A trailing piece shorter than 4 bytes is skipped, and at most 16 entries are followed, so a
  // huge table cannot stretch one run.
  for (size_t at = 0; at + 4 <= table->bytes.size() && at < 64; at += 4) {
    std::string name = "StringFileInfo\\";
    // Each entry is two little-endian 16-bit words, written high byte first: bytes 09 04 B0 04
    // give "040904B0".
    for (size_t i : {1, 0, 3, 2}) {
      name += kDigits[table->bytes[at + i] >> 4];
      name += kDigits[table->bytes[at + i] & 0xF];
    }
    for (const char* key : {"\\FileVersion", "\\CompanyName"}) {
      if (const auto value = FindVersionValue(block, name + key)) VersionValueText(*value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  dorvane::pe::MemorySource image(bytes);
  for (uint16_t preferred : {uint16_t{0}, uint16_t{0x0419}}) {
    if (const auto block = dorvane::pe::FindVersionResource(image, preferred)) {
      QueryEverything(*block);
    }
  }
  // The raw input also serves as a block, so the lookups run even when no version resource is
  // found in it.
  QueryEverything(bytes);
  return 0;
}
