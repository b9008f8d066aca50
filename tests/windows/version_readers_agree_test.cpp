// Every test executable read two ways: through the system's version service
// (GetFileVersionInfo and VerQueryValue, Wine's here) and through the bounded PE reader the
// POSIX build uses instead. The reader is right where it answers every query exactly as the
// system does; the queries are those FileVers makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "platform/pe_version_reader.h"
#include "platform/regional_settings.h"
#include "platform/version_resource.h"

namespace dorvane {
namespace {

constexpr const char* kKeys[] = {"FileVersion", "CompanyName", "ProductName"};

std::string Hex4(uint16_t number) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, number >>= 4) text[i] = kDigits[number & 0xF];
  return text;
}

/// What one reader says of a file: whether it has a version block, its translation table and
/// each key's text under each translation (nothing where a query finds nothing).
struct Answers {
  bool has_block = false;
  std::optional<std::vector<uint8_t>> translations;
  std::vector<std::optional<std::u16string>> texts;
  friend bool operator==(const Answers&, const Answers&) = default;
};

template <class QueryBytes, class QueryText>
Answers Ask(QueryBytes query_bytes, QueryText query_text) {
  Answers answers;
  answers.has_block = true;
  // FileVers asks with doubled separators; the plain path must give the same.
  answers.translations = query_bytes("\\\\VarFileInfo\\\\Translation");
  EXPECT_EQ(answers.translations, query_bytes("\\VarFileInfo\\Translation"));
  if (!answers.translations) return answers;
  const std::vector<uint8_t>& table = *answers.translations;
  for (size_t at = 0; at + 4 <= table.size(); at += 4) {
    const auto language = static_cast<uint16_t>(table[at] | (table[at + 1] << 8));
    const auto code_page = static_cast<uint16_t>(table[at + 2] | (table[at + 3] << 8));
    const std::string block = "StringFileInfo\\" + Hex4(language) + Hex4(code_page) + "\\";
    for (const char* key : kKeys) answers.texts.push_back(query_text(block + key));
  }
  return answers;
}

Answers ThroughSystem(const std::string& path) {
  const std::optional<std::vector<uint8_t>> info = ReadVersionInfo(path);
  if (!info) return {};
  return Ask([&](const std::string& sub) { return QueryVersionBytes(*info, sub); },
             [&](const std::string& sub) { return QueryVersionText(*info, sub); });
}

Answers ThroughReader(const std::string& path) {
  const std::string bytes = testing::ReadFile(path);
  pe::MemorySource image(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  const auto block = pe::FindVersionResource(image, LoadedRegionalSettings().language_id);
  if (!block) return {};
  return Ask(
      [&](const std::string& sub) -> std::optional<std::vector<uint8_t>> {
        const auto value = pe::FindVersionValue(*block, sub);
        if (!value) return std::nullopt;
        return std::vector<uint8_t>(value->bytes.begin(), value->bytes.end());
      },
      [&](const std::string& sub) -> std::optional<std::u16string> {
        const auto value = pe::FindVersionValue(*block, sub);
        if (!value) return std::nullopt;
        return pe::VersionValueText(*value);
      });
}

std::string Describe(const Answers& answers);
void PrintTo(const Answers& answers, std::ostream* out) {
  *out << Describe(answers);
}

std::string Describe(const Answers& answers) {
  if (!answers.has_block) return "no version block";
  std::string text = "translations:";
  if (!answers.translations) return text + " none";
  for (uint8_t byte : *answers.translations) text += " " + std::to_string(byte);
  for (const auto& value : answers.texts) {
    text += value ? " [" + std::string(value->begin(), value->end()) + "]" : " (none)";
  }
  return text;
}

TEST(VersionReadersAgreeTest, OnEveryTestExecutable) {
  LoadRegionalSettings();
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DORVANE_VERSION_FILES)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".exe" && extension != ".dll") continue;
    ++files;
    const std::string path = entry.path().string();
    const Answers system = ThroughSystem(path);
    const Answers reader = ThroughReader(path);
    EXPECT_EQ(system, reader) << entry.path().filename().string();
  }
  EXPECT_GT(files, 0u) << "no test executables in " << DORVANE_VERSION_FILES;
}

}  // namespace
}  // namespace dorvane
