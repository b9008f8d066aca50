// Host values through PropertyInt: a write reads the host's value as an integer, a read
// clears the host's value before storing the number.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

class HostValueTest : public LibraryTest {
 protected:
  int32_t ReadBack() {
    THostValue value{};
    EXPECT_TRUE(component->ReadProperty(0, &value));
    ExpectInt32Record(value);
    return value.Data.Int32;
  }

  static void ExpectInt32Record(const THostValue& value) {
    EXPECT_EQ(value.TypeWord, static_cast<uint32_t>(hvInt32));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 4; i < 44; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
};

THostValue Raw(uint32_t type_word, uint64_t data) {
  THostValue value{};
  std::memcpy(&value, &data, sizeof data);
  value.TypeWord = type_word;
  return value;
}

THostValue Float32(float number) {
  THostValue value{};
  value.Data.Float32 = number;
  value.TypeWord = hvFloat32;
  return value;
}

THostValue Float64(uint32_t code, double number) {
  THostValue value{};
  std::memcpy(&value, &number, sizeof number);
  value.TypeWord = code;
  return value;
}

/// A text value whose length is that of the zero-terminated text unless one is given (8-bit
/// text has no length).
THostValue Text(uint32_t type_word, const void* text, std::optional<intptr_t> length = {}) {
  THostValue value{};
  value.Data.Pointer = const_cast<void*>(text);
  value.TypeWord = type_word;
  if (!length && text != nullptr && (type_word & DV_TYPE_CODE_MASK) == hvWideString) {
    length = static_cast<intptr_t>(
        std::char_traits<char16_t>::length(static_cast<const char16_t*>(text)));
  }
  value.Length = length.value_or(0);
  return value;
}

/// UTF-16 text in a heap block of exactly its units, with no zero unit after them: a read past
/// the block is caught by the address sanitizer.
class UnterminatedText {
 public:
  explicit UnterminatedText(std::u16string_view text)
      : units_(std::make_unique<char16_t[]>(text.size())), size_(text.size()) {
    std::copy(text.begin(), text.end(), units_.get());
  }
  THostValue Value(intptr_t length) const { return Text(hvWideString, units_.get(), length); }
  THostValue Value() const { return Value(static_cast<intptr_t>(size_)); }

 private:
  std::unique_ptr<char16_t[]> units_;
  size_t size_;
};

TEST_F(HostValueTest, NewObjectReadsMinusOne) {
  EXPECT_EQ(ReadBack(), -1);
}

TEST_F(HostValueTest, WritesTakeTheValueAsAnInteger) {
  static const char16_t kEmbeddedZero[] = {u'1', u'2', 0, u'3', 0};
  const struct {
    const char* name;
    THostValue value;
    int32_t expected;
  } rows[] = {
      {"text 15", Text(hvWideString, u"15"), 15},
      {"text abc", Text(hvWideString, u"abc"), 0},
      {"text $1f", Text(hvWideString, u"$1f"), 31},
      {"text with leading spaces", Text(hvWideString, u"  -42"), -42},
      {"text stops at a zero unit", Text(hvWideString, kEmbeddedZero, 4), 12},
      {"text longer than its length", Text(hvWideString, u"1234", 2), 12},
      {"length 0", Text(hvWideString, u"15", 0), 0},
      {"negative length", Text(hvWideString, u"15", -3), 0},
      {"text with a null pointer", Text(hvWideString, nullptr), 0},
      {"upper bits of the type word ignored", Text(0xFFFFF016u, u"15"), 15},
      {"8-bit text is not read", Text(hvAnsiString, "42"), 0},
      {"int32", Raw(hvInt32, 0xFFFFFFFB), -5},
      {"int32 alt", Raw(hvInt32Alt, 77), 77},
      {"int8 sign-extends byte 0 only", Raw(hvInt8, 0x12345680), -128},
      {"uint8 zero-extends byte 0 only", Raw(hvUInt8, 0x123456FF), 255},
      {"float32 truncates", Float32(2.9f), 2},
      {"float64 7.9", Float64(hvFloat64, 7.9), 7},
      {"float64 truncates toward zero", Float64(hvFloat64, -2.9), -2},
      {"float64 alt keeps the low 32 bits", Float64(hvFloat64Alt, 3000000000.0), -1294967296},
      {"float64 beyond 32 bits", Float64(hvFloat64, 4294967296.0 + 5), 5},
      {"empty", Raw(hvEmpty, 99), 0},
      {"interface", Raw(hvInterface, 99), 0},
      {"blob", Raw(hvBlob, 99), 0},
      {"foreign code 7", Raw(7, 99), 0},
      {"foreign code 11", Raw(11, 99), 0},
      {"foreign code 24", Raw(24, 99), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    THostValue seed = host::IntValue(12345);
    ASSERT_TRUE(component->WriteProperty(0, &seed));
    THostValue value = row.value;
    ASSERT_TRUE(component->WriteProperty(0, &value));
    EXPECT_EQ(std::memcmp(&value, &row.value, sizeof value), 0) << "a write leaves the value";
    EXPECT_EQ(ReadBack(), row.expected);
  }
  EXPECT_EQ(memory.Frees(), 0u);
}

TEST_F(HostValueTest, TextIsNeverReadPastItsLength) {
  // Through a property write and through method parameters, the key included: each reader
  // stops at the length, however the units go on, and a block without a zero unit is fine.
  const UnterminatedText number(u"4096");
  for (const auto& [length, expected] :
       std::vector<std::pair<intptr_t, int32_t>>{{4, 4096}, {2, 40}, {1, 4}, {0, 0}}) {
    SCOPED_TRACE(length);
    THostValue value = number.Value(length);
    ASSERT_TRUE(component->WriteProperty(0, &value));
    EXPECT_EQ(ReadBack(), expected);
  }

  WriteFile(dir / "notes", "short name");
  WriteFile(dir / "notes.bin", "long name");
  const std::string path = dir / "notes.bin";
  const UnterminatedText wide_path(host::Utf16(path));
  const auto digest = [&](intptr_t length) {
    std::vector<THostValue> params = {wide_path.Value(length)};
    const host::CallOutcome outcome =
        component->CallWithValues(component->LookupMethod(u"FileMD5"), params);
    EXPECT_TRUE(outcome.ok) << host::Utf8(outcome.error);
    return outcome.text.value_or(u"(none)");
  };
  const auto path_length = static_cast<intptr_t>(path.size());
  EXPECT_EQ(digest(path_length), u"45366495279338740BCD86719DEA639C") << "notes.bin";
  EXPECT_EQ(digest(path_length - 4), u"E46A35F57585D6688B0C1A44C7B6B9EC") << "notes";
  EXPECT_EQ(digest(0), u"(none)") << "length 0 is an empty path: nothing to digest";

  // The key: both methods read the same units, so a key cut by its length still round-trips,
  // and a length of 0 is the default key in both.
  const UnterminatedText key(u"secret");
  const std::u16string plain = host::Utf16(dir / "notes");
  for (intptr_t length : {6, 3, 0}) {
    SCOPED_TRACE(length);
    const std::u16string encrypted = host::Utf16(dir / "encrypted");
    const std::u16string back = host::Utf16(dir / "back");
    std::vector<THostValue> there = {host::TextValue(plain), host::TextValue(encrypted),
                                     key.Value(length)};
    ASSERT_TRUE(component->CallWithValues(component->LookupMethod(u"FLCript"), there).ok);
    std::vector<THostValue> again = {host::TextValue(encrypted), host::TextValue(back),
                                     key.Value(length)};
    ASSERT_TRUE(component->CallWithValues(component->LookupMethod(u"FLDeCript"), again).ok);
    EXPECT_EQ(ReadFile(dir / "back"), "short name");
  }
}

/// A reference-counted interface as a host would hand one over: its first word points at a
/// table whose third entry is Release.
struct FakeInterface {
  const void* const* table;
  int releases;
};
uint32_t DV_STDCALL FakeAddRefOrQuery(void*) {
  return 1;
}
uint32_t DV_STDCALL FakeRelease(void* self) {
  return static_cast<uint32_t>(++static_cast<FakeInterface*>(self)->releases);
}
const void* const kFakeTable[] = {reinterpret_cast<const void*>(&FakeAddRefOrQuery),
                                  reinterpret_cast<const void*>(&FakeAddRefOrQuery),
                                  reinterpret_cast<const void*>(&FakeRelease)};

TEST_F(HostValueTest, ReadClearsWhatTheValueHeld) {
  FakeInterface iface{kFakeTable, 0};
  int not_a_block = 0;
  const struct {
    const char* name;
    uint32_t type_word;
    bool host_block;  // the pointer is a block of the host memory manager
    void* pointer;
    size_t frees;
  } rows[] = {
      {"wide string", hvWideString, true, nullptr, 1},
      {"wide string with upper type bits", 0x1016, true, nullptr, 1},
      {"8-bit string", hvAnsiString, true, nullptr, 1},
      {"blob", hvBlob, true, nullptr, 1},
      {"wide string without text", hvWideString, false, nullptr, 0},
      {"8-bit string without text", hvAnsiString, false, nullptr, 0},
      {"foreign code 7", 7, false, &not_a_block, 0},
      {"foreign code 11", 11, false, &not_a_block, 0},
      {"foreign code 24", 24, false, &not_a_block, 0},
      {"int32", hvInt32, false, &not_a_block, 0},
      {"interface without object", hvInterface, false, nullptr, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    THostValue value{};
    std::memset(&value, 0x5C, sizeof value);  // the reserved bytes must be zeroed too
    value.TypeWord = row.type_word;
    value.Data.Pointer = row.host_block ? memory.NewBlock(16) : row.pointer;
    const size_t frees = memory.Frees();
    ASSERT_TRUE(component->ReadProperty(0, &value));
    ExpectInt32Record(value);
    EXPECT_EQ(memory.Frees() - frees, row.frees);
  }
  EXPECT_EQ(memory.LiveBlocks(), 0u);
  EXPECT_EQ(memory.ForeignFrees(), 0u);

  THostValue held = Text(hvInterface, &iface);
  ASSERT_TRUE(component->ReadProperty(0, &held));
  EXPECT_EQ(iface.releases, 1) << "exactly one reference is given up";
  ExpectInt32Record(held);
}

}  // namespace
}  // namespace dorvane::testing
