#include <gtest/gtest.h>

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
      {u"ExtractArc", u"РаспаковатьАрхив", 2}, {u"FLCript", u"ШифроватьФайл", 3},
      {u"FLDeCript", u"ДешифроватьФайл", 3},  {u"GetGUID", u"GUID", 0},
      {u"FileMD5", u"MD5", 1},                {u"PackDir", u"УпаковатьПапку", 3},
      {u"PackFile", u"УпаковатьФайл", 3},     {u"FileVers", u"ВерсияФайла", 1},
  };
  ASSERT_EQ(component->CountMethods(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(component->MethodName(i, 0), rows[i].name);
    EXPECT_EQ(component->MethodName(i, 1), rows[i].local);
    EXPECT_EQ(component->MethodName(i, 7), rows[i].local);
    EXPECT_EQ(component->LookupMethod(rows[i].name), i);
    EXPECT_EQ(component->LookupMethod(rows[i].local), i);
    EXPECT_EQ(component->CountParameters(i), rows[i].params);
    EXPECT_TRUE(component->MethodReturnsValue(i));
  }
}

TEST_F(RegistrationTest, GuidThroughTheHost) {
  auto first = Call("GetGUID");
  auto second = Call("GUID");
  ASSERT_TRUE(first.ok && second.ok);
  ASSERT_TRUE(first.text && second.text);
  EXPECT_EQ(first.text->size(), 38u);
  EXPECT_NE(*first.text, *second.text);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace dorvane::testing
