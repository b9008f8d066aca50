// The extension table's answers: name lookups, indices outside their range, and calls.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

class DispatchTest : public LibraryTest {
 protected:
  std::u16string LastError() { return TheLibrary().LastError(); }
};

/// A value full of a pattern, to see that an operation left it byte for byte alone.
THostValue Patterned() {
  // memset fills padding as well as fields, so the whole record has known bytes. The pointer in it
  // is meaningless and must not be followed.
  THostValue value;
  std::memset(&value, 0xA5, sizeof value);
  return value;
}

// Compares raw bytes, so a change to any field or to padding is noticed; text behind the pointers
// is not compared.
bool SameBytes(const THostValue& a, const THostValue& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both names of a method lead to one index: GetGUID and GUID are each 3, FileMD5 and MD5 each 4.
// Letter case counts in Latin and Cyrillic alike, and a trailing space spoils the match. Anything
// unknown gives -1.
TEST_F(DispatchTest, LookupIsExactInBothLanguages) {
  const struct {
    const char16_t* name;
    int32_t method;
  } methods[] = {{u"GetGUID", 3},           {u"GUID", 3},      {u"getguid", -1},
                 {u"GETGUID", -1},          {u"guid", -1},     {u"md5", -1},
                 {u"FileMD5", 4},           {u"MD5", 4},       {u"распаковатьАрхив", -1},
                 {u"РАСПАКОВАТЬАРХИВ", -1}, {u"GetGUID ", -1}, {u"", -1}};
  for (const auto& row : methods) {
    EXPECT_EQ(component->LookupMethod(row.name), row.method) << host::Utf8(row.name);
  }
  const struct {
    const char16_t* name;
    int32_t property;
  } properties[] = {{u"PropertyInt", 0},    {u"СвойствоЧисло", 0},  {u"propertyint", -1},
                    {u"свойствоЧисло", -1}, {u"СВОЙСТВОЧИСЛО", -1}, {u"", -1}};
  for (const auto& row : properties) {
    EXPECT_EQ(component->LookupProperty(row.name), row.property) << host::Utf8(row.name);
  }
  // The table entries are called directly to hand them a null name, which gets the same -1 as an
  // unknown one.
  auto lookup_method = component->Extension<DvLookupOp>(DV_EXTENSION_LOOKUP_METHOD);
  auto lookup_property = component->Extension<DvLookupOp>(DV_EXTENSION_LOOKUP_PROPERTY);
  EXPECT_EQ(lookup_method(component->ExtensionView(), nullptr), -1);
  EXPECT_EQ(lookup_property(component->ExtensionView(), nullptr), -1);
}

TEST_F(DispatchTest, NameAtPicksTheLanguage) {
  // Only 0 selects the first language. Any other number tried, negative ones included, selects the
  // second, so a host may pass whatever its own true value is.
  for (int32_t which : {1, -1, 2, INT32_MAX}) {
    EXPECT_EQ(component->MethodName(3, which), u"GUID") << which;
    EXPECT_EQ(component->PropertyName(0, which), u"СвойствоЧисло") << which;
  }
  EXPECT_EQ(component->MethodName(3, 0), u"GetGUID");
  EXPECT_EQ(component->PropertyName(0, 0), u"PropertyInt");
  EXPECT_EQ(component->CountProperties(), 1);
  EXPECT_TRUE(component->PropertyCanRead(0));
  EXPECT_TRUE(component->PropertyCanWrite(0));
}

TEST_F(DispatchTest, MethodIndexOutOfRange) {
  auto name_at = component->Extension<DvNameAtOp>(DV_EXTENSION_METHOD_NAME_AT);
  // There are eight methods, 0 to 7, so -1 and 8 are the nearest indices outside. The two extremes
  // would expose an offset computed from the index before the range check.
  for (int32_t index : {-1, 8, 1000, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(index);
    const DvChar16* name = name_at(component->ExtensionView(), index, 0);
    // A host gets a pointer to an empty string and never null, so it can read the name without a
    // check; the failure shows in the error text.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], 0);
    EXPECT_NE(LastError(), u"");
    EXPECT_EQ(component->CountParameters(index), 0);
    EXPECT_FALSE(component->MethodReturnsValue(index));

    // The record is used for both the default value and the call's result. After each refusal it
    // has to match the copy byte for byte, so a failing operation may not clear it first.
    THostValue record = Patterned();
    const THostValue before = record;
    EXPECT_FALSE(component->ParameterDefault(index, 0, &record));
    EXPECT_TRUE(SameBytes(record, before));
    EXPECT_FALSE(component->InvokeAsFunction(index, &record, nullptr, 0));
    EXPECT_TRUE(SameBytes(record, before));
    EXPECT_FALSE(component->InvokeAsProcedure(index, nullptr, 0));
  }
  // None of these answers took memory from the host, the empty name included.
  EXPECT_EQ(memory.Allocations(), 0u);
}

TEST_F(DispatchTest, PropertyIndexOutOfRange) {
  auto name_at = component->Extension<DvNameAtOp>(DV_EXTENSION_PROPERTY_NAME_AT);
  // Property 0 is the only one, so 1 is already outside.
  for (int32_t index : {-1, 1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(index);
    const DvChar16* name = name_at(component->ExtensionView(), index, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], 0);
    EXPECT_FALSE(component->PropertyCanRead(index));
    EXPECT_FALSE(component->PropertyCanWrite(index));

    THostValue record = Patterned();
    const THostValue before = record;
    EXPECT_FALSE(component->ReadProperty(index, &record));
    // The value to write is only a pattern, with no usable type or pointer. The text checked below
    // is left by this call, the last one made, and it blames the index, not the value.
    EXPECT_FALSE(component->WriteProperty(index, &record));
    EXPECT_TRUE(SameBytes(record, before));
    EXPECT_EQ(LastError(),
              u"Property index " + host::Utf16(std::to_string(index)) + u" is out of range");
  }
}

// Checks the form {8-4-4-4-12}: 32 digits, 4 hyphens and 2 braces make 38 units. Index 15 is the
// first digit of the third group, which holds the version, and index 20 the first of the fourth,
// which holds the variant. A failed ASSERT leaves only this helper, not the test that called it.
void ExpectGuidText(const std::u16string& text) {
  ASSERT_EQ(text.size(), 38u) << host::Utf8(text);
  EXPECT_EQ(text.front(), u'{');
  EXPECT_EQ(text.back(), u'}');
  for (size_t i = 1; i < 37; ++i) {
    // Hyphens at positions 10, 15, 20 and 25 counted from 1; upper-case digits elsewhere.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(text[i], u'-') << i;
    } else {
      EXPECT_TRUE((text[i] >= u'0' && text[i] <= u'9') || (text[i] >= u'A' && text[i] <= u'F'))
          << "position " << i << " of " << host::Utf8(text);
    }
  }
  EXPECT_EQ(text[15], u'4') << "a random GUID is version 4";
  EXPECT_NE(std::u16string_view(u"89AB").find(text[20]), std::u16string_view::npos)
      << "RFC 4122 variant";
}

TEST_F(DispatchTest, GetGuidWritesAFreshWideString) {
  THostValue result{};
  result.TypeWord = 0xABC000;  // upper bits the library must not keep
  ASSERT_TRUE(component->InvokeAsFunction(3, &result, nullptr, 0));
  EXPECT_EQ(result.TypeWord, static_cast<uint32_t>(hvWideString));
  EXPECT_EQ(result.Length, 38);
  // (38 + 1) units of two bytes each make 78. The length reported in the value does not count the
  // zero.
  EXPECT_EQ(memory.LastAllocationSize(), 78u) << "38 units and the terminating zero";
  const auto* units = static_cast<const char16_t*>(result.Data.Pointer);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units[38], 0);
  const std::u16string first(units, 38);
  ExpectGuidText(first);

  // Calling again into the same value frees the old text through the host.
  ASSERT_TRUE(component->InvokeAsFunction(3, &result, nullptr, 0));
  // One free and one live block: the old text was given back and only the new one remains. A host
  // can therefore reuse a value without releasing it between calls.
  EXPECT_EQ(memory.Frees(), 1u);
  EXPECT_EQ(memory.LiveBlocks(), 1u);
  const std::u16string second(static_cast<const char16_t*>(result.Data.Pointer));
  ExpectGuidText(second);
  EXPECT_NE(first, second);
  component->ReleaseValue(result);
  EXPECT_EQ(memory.ForeignFrees(), 0u);
}

// Three methods that return text are each run against both ways a memory manager can fail. In
// every case the call has to fail, the text the value held before must be freed once, and the
// value must end up zeroed, so that a host releasing it later does not free the block twice.
TEST_F(DispatchTest, ARefusedAllocationFailsTheCallAndLeavesNoText) {
  WriteFile(dir / "data.bin", "data");
  // The file carries no version to read, yet FileVers still has a text to store for it, so this
  // call reaches the allocation too.
  WriteFile(dir / "tool.exe", "not a program");
  const std::u16string data = host::Utf16(dir / "data.bin");
  const std::u16string tool = host::Utf16(dir / "tool.exe");
  const struct {
    const char* name;
    bool refuse;  // the manager answers false; otherwise true with no block
  } answers[] = {{"answers false", true}, {"answers true without a block", false}};
  const struct {
    const char16_t* method;
    std::vector<THostValue> params;
  } calls[] = {{u"GetGUID", {}},
               {u"FileMD5", {host::TextValue(data)}},
               {u"FileVers", {host::TextValue(tool)}}};
  for (const auto& answer : answers) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(answer.name) + ", " + host::Utf8(call.method));
      THostValue result{};
      result.TypeWord = hvWideString;
      // Eight bytes are room for three 16-bit units and a zero. The block comes from the manager
      // itself, because the library will free it there, and it is taken before the manager is told
      // to fail.
      result.Data.Pointer = memory.NewBlock(8);
      result.Length = 3;
      memory.RefuseAllocations(answer.refuse);
      // Exactly one of the two switches is on in each round: a refusal, or a success that brings
      // no block. Trusting the manager's answer alone would miss the second.
      memory.AnswerWithoutBlocks(!answer.refuse);
      // The row is const and the call needs writable values, so each round works on its own copy.
      std::vector<THostValue> params = call.params;
      EXPECT_FALSE(component->InvokeAsFunction(component->LookupMethod(call.method), &result,
                                               params.data(), static_cast<int32_t>(params.size())));
      EXPECT_EQ(LastError(), u"Out of memory");
      const THostValue empty{};
      // Type, pointer and length must all be zero; a leftover wide-string type with a freed
      // pointer would mislead the host.
      EXPECT_EQ(std::memcmp(&result, &empty, sizeof result), 0) << "no text value is left";
      EXPECT_EQ(memory.LiveBlocks(), 0u) << "the old text is freed";
      // Both switches go back to normal so that the next round can get its starting block.
      memory.RefuseAllocations(false);
      memory.AnswerWithoutBlocks(false);
    }
  }
  EXPECT_EQ(memory.ForeignFrees(), 0u);
}

TEST_F(DispatchTest, InvokeAsProcedureFreesWhatTheHandlerStored) {
  // A procedure call has no place for a result, but GetGUID still makes its text. The single
  // allocation shows that the handler ran, and no live block that its text was freed before the
  // call returned.
  ASSERT_TRUE(component->InvokeAsProcedure(3, nullptr, 0));
  EXPECT_EQ(memory.Allocations(), 1u);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
  EXPECT_EQ(memory.ForeignFrees(), 0u);
}

TEST_F(DispatchTest, ErrorInAHandlerIsFalseWithItsText) {
  // The index is valid here, so the failure comes from the handler, which has nowhere to put its
  // text. A null result is thus an error for a function call, while the same method called as a
  // procedure succeeds.
  ASSERT_FALSE(component->InvokeAsFunction(3, nullptr, nullptr, 0));
  EXPECT_EQ(LastError(), u"No value for the result of GetGUID");
}

}  // namespace
}  // namespace dorvane::testing
