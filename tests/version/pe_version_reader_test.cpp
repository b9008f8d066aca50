// The bounded PE version reader on its own: the choice among languages, the lookup rules of
// version blocks, and damaged images.
#include "platform/pe_version_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "library_fixture.h"
#include "version_files.h"

namespace dorvane::pe {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadImage(const std::string& name) {
  const std::string text = testing::ReadFile(testing::VersionFile(name));
  return Bytes(text.begin(), text.end());
}

// The default language 0 stands for no preference in the tests that do not care about the choice.
std::optional<Bytes> Resource(const Bytes& image, uint16_t preferred_language = 0) {
  MemorySource source(image);
  return FindVersionResource(source, preferred_language);
}

// Keeps two outcomes apart: no value when the path is not found, and an empty string when the node
// exists but holds no text.
std::optional<std::u16string> Text(const Bytes& block, std::string_view sub_block) {
  const auto value = FindVersionValue(block, sub_block);
  if (!value) return std::nullopt;
  return VersionValueText(*value);
}

// The neutral resource wins even when the preferred 0x0419 is given. 0x0422 matches nothing in
// languages.exe and falls back to "en"; without English and without a preference the first entry,
// "de", is taken.
TEST(PeVersionReaderTest, ChoosesNeutralThenUserThenUsEnglishThenFirst) {
  const struct {
    const char* executable;
    uint16_t preferred;
    const char16_t* chosen;
  } cases[] = {
      {"languages.exe", 0, u"en"},
      {"languages.exe", 0x0419, u"ru"},
      {"languages.exe", 0x0422, u"en"},
      {"languages_no_english.exe", 0, u"de"},
      {"languages_no_english.exe", 0x0419, u"ru"},
      {"languages_neutral.exe", 0x0419, u"neutral"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + " " + std::to_string(c.preferred));
    const auto block = Resource(ReadImage(c.executable), c.preferred);
    ASSERT_TRUE(block.has_value());
    // The looked-up path is the same for every language, and the value found there names the
    // language whose resource was chosen.
    EXPECT_EQ(Text(*block, "\\StringFileInfo\\000004B0\\FileVersion"), c.chosen);
  }
}

// Writes version-block nodes as tools do: header, key, padding, value, padding, children.
struct TestNode {
  std::u16string key;
  uint16_t type = 1;
  Bytes value;
  // Kept apart from the size of value so that a node can declare a length its bytes do not have.
  uint16_t value_length = 0;
  std::vector<TestNode> children;
};

// Alignment counts from the start of the whole block, which works because all nodes are appended
// to the same buffer.
void Pad4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}
// Stores the low byte first and overwrites in place, so both bytes must already exist in the
// buffer.
void Put16(Bytes& out, size_t at, uint16_t number) {
  out[at] = static_cast<uint8_t>(number);
  out[at + 1] = static_cast<uint8_t>(number >> 8);
}

// Appends a node and, recursively, its children. Padding in front of a node comes before its
// start, so it counts toward the parent's length but not the node's own.
void Write(const TestNode& node, Bytes& out) {
  Pad4(out);
  const size_t start = out.size();
  // Reserves three 16-bit fields: total length, value length and type. The first stays zero until
  // the end.
  out.resize(start + 6);
  Put16(out, start + 2, node.value_length);
  Put16(out, start + 4, node.type);
  for (char16_t c : node.key + u'\0') {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  // For the key FileVersion, 6 header bytes and 12 characters with the zero make 30 bytes, so two
  // bytes of padding put the value at offset 32.
  Pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const TestNode& child : node.children) Write(child, out);
  // The total length covers the children, so it is known only once they are written.
  Put16(out, start, static_cast<uint16_t>(out.size() - start));
}

// Adds no terminating zero of its own.
Bytes Utf16Bytes(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// The declared length is taken as given rather than computed: ProductName has nine characters but
// declares five, and is read back as "Trunc".
TestNode TextValue(std::u16string key, std::u16string_view text, uint16_t value_length) {
  return {std::move(key), 1, Utf16Bytes(text), value_length, {}};
}

// FileVersion stands before FileVersionExtra so that a lookup comparing only the beginning of a
// key would show. Translation comes last, which lets a test damage it by cutting the end of the
// block.
Bytes SampleBlock() {
  TestNode strings{
      u"040904B0",
      1,
      {},
      0,
      {
          TextValue(u"FileVersion", u"1.0\0\0", 4),
          TextValue(u"FileVersionExtra", u"no\0", 3),
          // Length in bytes: read as characters it reaches past the zero, which ends the text.
          TextValue(u"CompanyName", u"Bytes Inc\0", 20),
          // Length shorter than the text: the value ends there.
          TextValue(u"ProductName", u"Truncated\0", 5),
          TextValue(u"Comments", u"\0\0", 0),
      }};
  TestNode root{
      u"VS_VERSION_INFO",
      0,
      Bytes{1, 2, 3, 4},
      4,
      {
          {u"StringFileInfo", 1, {}, 0, {strings}},
          {u"VarFileInfo", 1, {}, 0, {{u"Translation", 0, Bytes{0x09, 0x04, 0xB0, 0x04}, 4, {}}}},
      }};
  Bytes block;
  Write(root, block);
  return block;
}

// Letter case, a missing first backslash and repeated or trailing ones make no difference, but a
// key must match whole: both FileVers and FileVersionExtraMore fail. The path is followed level by
// level, so FileVersion is not found directly under the root.
TEST(PeVersionReaderTest, LookupRules) {
  const Bytes block = SampleBlock();
  const struct {
    const char* sub_block;
    std::optional<std::u16string> text;
  } cases[] = {
      {"\\StringFileInfo\\040904B0\\FileVersion", u"1.0"},
      {"stringfileinfo\\040904b0\\FILEVERSION", u"1.0"},
      {"\\\\StringFileInfo\\\\040904B0\\\\\\FileVersion\\", u"1.0"},
      {"\\StringFileInfo\\040904B0\\FileVersionExtra", u"no"},
      {"\\StringFileInfo\\040904B0\\FileVers", std::nullopt},
      {"\\StringFileInfo\\040904B0\\FileVersionExtraMore", std::nullopt},
      {"\\StringFileInfo\\040904B0\\CompanyName", u"Bytes Inc"},
      {"\\StringFileInfo\\040904B0\\ProductName", u"Trunc"},
      {"\\StringFileInfo\\040904B0\\Comments", u""},
      {"\\StringFileInfo\\040904E4\\FileVersion", std::nullopt},
      {"\\FileVersion", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub_block);
    EXPECT_EQ(Text(block, c.sub_block), c.text);
  }
  const auto translation = FindVersionValue(block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation.has_value());
  // The translation is binary data, compared byte by byte instead of as text.
  EXPECT_EQ(Bytes(translation->bytes.begin(), translation->bytes.end()),
            (Bytes{0x09, 0x04, 0xB0, 0x04}));
  // A path of separators alone names the root, whose value is the four bytes given in SampleBlock.
  const auto root = FindVersionValue(block, "\\");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(Bytes(root->bytes.begin(), root->bytes.end()), (Bytes{1, 2, 3, 4}));
}

TEST(PeVersionReaderTest, NodesOutsideTheirParentAreNotFound) {
  const Bytes good = SampleBlock();
  // The first string node starts after the headers of the root, StringFileInfo and its table.
  const auto find = [&](std::u16string_view key) {
    const Bytes pattern = Utf16Bytes(key);
    // The key starts six bytes into its node, so stepping back six lands on the node's length
    // field, the one the damage below overwrites.
    return std::search(good.begin(), good.end(), pattern.begin(), pattern.end()) - good.begin() - 6;
  };
  const size_t file_version = static_cast<size_t>(find(u"FileVersion"));
  const size_t table = static_cast<size_t>(find(u"040904B0"));

  Bytes overlong = good;
  Put16(overlong, file_version, 0x7000);  // past its table and the block
  EXPECT_EQ(Text(overlong, "\\StringFileInfo\\040904B0\\FileVersion"), std::nullopt);
  // The siblings after a node that cannot be read are out of reach as well.
  EXPECT_EQ(Text(overlong, "\\StringFileInfo\\040904B0\\CompanyName"), std::nullopt);

  Bytes short_table = good;
  // The header takes 6 bytes and the eight-character key with its zero 18, so a length of 24
  // leaves every string of the table outside it.
  Put16(short_table, table, 24);  // the table ends inside its own key
  EXPECT_EQ(Text(short_table, "\\StringFileInfo\\040904B0\\FileVersion"), std::nullopt);

  Bytes zero_length = good;
  Put16(zero_length, file_version, 0);
  // A zero length gives no way to step to the next sibling, so the search has to end there instead
  // of looping.
  EXPECT_EQ(Text(zero_length, "\\StringFileInfo\\040904B0\\CompanyName"), std::nullopt);

  // A block cut short leaves the root longer than the block: the root is read within the
  // block, as Windows reads it, but the node the cut runs through is gone.
  const Bytes cut(good.begin(), good.end() - 4);
  // The last four bytes are the translation's value, so this cut damages that node and leaves the
  // strings before it whole.
  EXPECT_EQ(FindVersionValue(cut, "\\VarFileInfo\\Translation"), std::nullopt);
  EXPECT_EQ(Text(cut, "\\StringFileInfo\\040904B0\\CompanyName"), u"Bytes Inc");
  Bytes long_root = good;
  Put16(long_root, 0, static_cast<uint16_t>(good.size() + 0x100));
  EXPECT_EQ(Text(long_root, "\\StringFileInfo\\040904B0\\CompanyName"), u"Bytes Inc");
  ASSERT_TRUE(FindVersionValue(long_root, "\\VarFileInfo\\Translation").has_value());
  EXPECT_EQ(FindVersionValue(Bytes{}, "\\"), std::nullopt);
}

// Copies the bytes because the offset need not be aligned. The number is read in the host's byte
// order, which agrees with the file's on a little-endian machine.
uint32_t Le32(const Bytes& image, size_t at) {
  uint32_t number;
  std::memcpy(&number, image.data() + at, 4);
  return number;
}
void Put32(Bytes& image, size_t at, uint32_t number) {
  std::memcpy(image.data() + at, &number, 4);
}

TEST(PeVersionReaderTest, DamagedHeadersGiveNothing) {
  const Bytes image = ReadImage("one_translation.exe");
  // Without this check the cases below could pass merely because the image had no resource to
  // begin with.
  ASSERT_TRUE(Resource(image).has_value());
  const size_t pe = Le32(image, 0x3C);
  // The PE signature takes 4 bytes and the file header 20.
  const size_t optional_header = pe + 24;
  // In a 32-bit image the data directories start 96 bytes into the optional header. Each takes 8
  // bytes and the resource entry is the third, hence 16 more. A PE32+ image would need a different
  // offset.
  const size_t resource_entry = optional_header + 96 + 16;
  const struct {
    const char* label;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"no MZ", 0, 0x00005A4E},
      {"PE header past the end", 0x3C, 0x7FFFFFFF},
      {"optional header of a ROM image", optional_header, 0x0107},
      {"two data directories", optional_header + 92, 2},
      {"no resource directory", resource_entry, 0},
      {"resource directory outside every section", resource_entry, 0x00900000},
      {"optional header too small for the resource entry", pe + 20, 0x0100010B},
      {"sections past the end", pe + 4, 0xFFFF014C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes damaged = image;
    // Four bytes are replaced at once, so a value may span two 16-bit fields: 0xFFFF014C at the
    // file header keeps the machine type 0x014C and sets the section count to 0xFFFF.
    Put32(damaged, c.at, c.value);
    EXPECT_EQ(Resource(damaged), std::nullopt);
  }
}

TEST(PeVersionReaderTest, EveryTruncationAndByteDamageIsSurvived) {
  // Run under the sanitizers this shows that no damage reads outside the image.
  for (const char* name : {"two_translations.exe", "pe32plus.exe"}) {
    SCOPED_TRACE(name);
    const Bytes image = ReadImage(name);
    const auto whole = Resource(image);
    ASSERT_TRUE(whole.has_value());
    // Damage may or may not leave a readable resource, so neither outcome is a failure; only the
    // size bounds are checked. The texts are thrown away because making them is the point.
    const auto inspect = [](const Bytes& damaged) {
      const auto block = Resource(damaged, 0x0419);
      if (!block) return;
      // A damaged size field can claim far more than the file holds.
      EXPECT_LE(block->size(), kMaxVersionBlock);
      const auto table = FindVersionValue(*block, "\\VarFileInfo\\Translation");
      for (const char* key : {"\\StringFileInfo\\040904B0\\FileVersion", "\\", "\\\\"}) {
        if (const auto value = FindVersionValue(*block, key)) VersionValueText(*value);
      }
      if (table) {
        EXPECT_LE(table->bytes.size(), block->size());
      }
    };
    // Starts with no bytes at all and stops one short of the whole image, which was read above.
    for (size_t length = 0; length < image.size(); ++length) {
      const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
      inspect(cut);
    }
    // Every step copies the whole image, so the time grows with the square of its size; the
    // executables named here need to stay small.
    for (size_t at = 0; at < image.size(); ++at) {
      // Zero clears lengths and counts, 0xFF makes them huge, and 0x80 sets only the top bit of
      // the byte.
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
        Bytes damaged = image;
        damaged[at] = value;
        inspect(damaged);
      }
    }
  }
}

}  // namespace
}  // namespace dorvane::pe
