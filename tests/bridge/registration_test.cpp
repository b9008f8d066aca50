/*
 * Checks what the loaded library reports to a host about its class: names, the method table,
 * parameter defaults, and a method that returns text. The tests go through the fixture's
 * component, so they compare what a host would receive. A method's position ties the tables
 * together: the row index in the name table is the number that lookup returns and that the
 * defaults table uses as its method.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

using host::Utf16;

class RegistrationTest : public LibraryTest {};

TEST_F(RegistrationTest, ClassAndExtensionNames) {
  EXPECT_EQ(TheLibrary().ClassNames(), u"TFilesClass");
  EXPECT_EQ(component->ExtensionName(), u"Files");
}

TEST_F(RegistrationTest, MethodsInOrderWithBothNames) {
  struct Row {
    const char16_t* name;
    const char16_t* local;
    int32_t params;
  };
  const Row rows[] = {
      {u"ExtractArc", u"РаспаковатьАрхив", 2},
      {u"FLCript", u"ШифроватьФайл", 3},
      {u"FLDeCript", u"ДешифроватьФайл", 3},
      {u"GetGUID", u"GUID", 0},
      {u"FileMD5", u"MD5", 1},
      {u"PackDir", u"УпаковатьПапку", 3},
      {u"PackFile", u"УпаковатьФайл", 3},
      {u"FileVers", u"ВерсияФайла", 1},
  };
  // Asserted before the loop, which asks for positions 0 to 7 and would otherwise query methods
  // that do not exist.
  ASSERT_EQ(component->CountMethods(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(component->MethodName(i, 0), rows[i].name);
    EXPECT_EQ(component->MethodName(i, 1), rows[i].local);
    // A name selector other than 0 or 1 is expected to act like 1 and give the local name.
    EXPECT_EQ(component->MethodName(i, 7), rows[i].local);
    EXPECT_EQ(component->LookupMethod(rows[i].name), i);
    EXPECT_EQ(component->LookupMethod(rows[i].local), i);
    EXPECT_EQ(component->CountParameters(i), rows[i].params);
    EXPECT_TRUE(component->MethodReturnsValue(i));
  }
}

TEST_F(RegistrationTest, ParameterDefaults) {
#ifdef _WIN32
  const char16_t* const kOutputDirectory = u"c:\\temp\\";
#else
  const char16_t* const kOutputDirectory = u"/tmp/";
#endif
  // One row per method: the defaults of parameters 1 to 4, null where there is none.
  const struct {
    int32_t method;
    const char16_t* defaults[4];
  } rows[] = {
      {0, {u"", kOutputDirectory, nullptr, nullptr}},
      {1, {u"", u"", u"", nullptr}},
      {2, {u"", u"", u"", nullptr}},
      {3, {nullptr, nullptr, nullptr, nullptr}},
      {4, {nullptr, nullptr, nullptr, nullptr}},
      {5, {u"", u"", u".7Z", nullptr}},
      {6, {u"", u"", u".7Z", nullptr}},
      {7, {nullptr, nullptr, nullptr, nullptr}},
  };
  for (const auto& row : rows) {
    // Runs from -1, below the first parameter, to 3, which is past the end even for the methods
    // with three parameters.
    for (int32_t param = -1; param < 4; ++param) {
      SCOPED_TRACE(::testing::Message() << "method " << row.method << " parameter " << param);
      const char16_t* expected = param < 0 ? nullptr : row.defaults[param];
      THostValue value;
      // The nonzero filler shows both outcomes: a refused lookup must leave it whole, a found one
      // must replace it.
      std::memset(&value, 0x3C, sizeof value);
      const THostValue before = value;
      const bool found = component->ParameterDefault(row.method, param, &value);
      ASSERT_EQ(found, expected != nullptr);
      if (!found) {
        EXPECT_EQ(std::memcmp(&value, &before, sizeof value), 0) << "record must stay untouched";
        continue;
      }
      EXPECT_EQ(value.TypeWord, static_cast<uint32_t>(hvWideString));
      ASSERT_NE(value.Data.Pointer, nullptr);
      const std::u16string text(static_cast<const char16_t*>(value.Data.Pointer));
      EXPECT_EQ(text, expected);
      // The length counts UTF-16 units without the closing zero, so u".7Z" gives 3.
      EXPECT_EQ(value.Length, static_cast<intptr_t>(text.size()));
      const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
      // Starts after the pointer and the length: at byte 16 with 8-byte pointers, at byte 8 with
      // 4-byte ones.
      for (size_t i = 2 * sizeof(void*); i < 44; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
  EXPECT_EQ(memory.Allocations(), 0u) << "defaults are the library's own text";
}

TEST_F(RegistrationTest, GuidThroughTheHost) {
  auto first = Call("GetGUID");
  auto second = Call("GUID");
  ASSERT_TRUE(first.ok && second.ok);
  ASSERT_TRUE(first.text && second.text);
  // 38 is the braced form of a GUID: 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(first.text->size(), 38u);
  EXPECT_NE(*first.text, *second.text);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace dorvane::testing
