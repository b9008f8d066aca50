// The registry and the exports over a registry this test fills itself, with classes the file
// component does not have: several classes, none at all, a failing constructor.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bridge/exports.h"
#include "bridge/host_user_object.h"
#include "bridge/registry.h"

namespace dorvane {
namespace {

// Counts the objects MakePlain was asked for; MakeFailing leaves it alone, so 0 shows that no
// plain class was tried.
int g_created = 0;

std::unique_ptr<THostUserObject> MakePlain() {
  ++g_created;
  return std::make_unique<THostUserObject>();
}

// Throws instead of returning an object, so GetClassObject has to turn the exception into a result
// of 0 and a last error text.
std::unique_ptr<THostUserObject> MakeFailing() {
  throw std::runtime_error("constructor refused");
}

// Returns a copy, so a later export call cannot change the text being compared.
std::u16string LastError() {
  return reinterpret_cast<const char16_t*>(GetLastErrorText());
}

const DvChar16* Name(const char16_t* text) {
  return reinterpret_cast<const DvChar16*>(text);
}

// Brackets each test with InitBridge and FreeBridge, so that classes registered by one test do not
// reach the next. The first test depends on this when it expects an empty list of names.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    InitBridge();
    g_created = 0;
  }
  ~RegistryTest() override { FreeBridge(); }
};

TEST_F(RegistryTest, ClassNamesJoinInRegistrationOrder) {
  // With no classes registered the result is an empty string, not null.
  const DvChar16* empty = GetClassNames();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);

  Registry().AddClass(&MakePlain, u"One", u"TOne");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(GetClassNames())), u"TOne");
  Registry().AddClass(&MakePlain, u"Two", u"TTwo");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(GetClassNames())), u"TOne|TTwo");
  EXPECT_EQ(Registry().Count(), 2);
}

TEST_F(RegistryTest, FailingConstructorEndsTheWalk) {
  Registry().AddClass(&MakeFailing, u"Bad", u"TTwin");
  Registry().AddClass(&MakePlain, u"Good", u"TTwin");
  // An arbitrary non-null value that is only compared, never dereferenced. Starting from null
  // would not tell an untouched handle from one that was cleared.
  auto* const sentinel = reinterpret_cast<TComponentHandle*>(0x1234);
  TComponentHandle* handle = sentinel;

  EXPECT_EQ(GetClassObject(Name(u"TTwin"), &handle), 0);
  EXPECT_EQ(handle, sentinel);
  EXPECT_EQ(g_created, 0) << "the later class of the same name must not be tried";
  EXPECT_EQ(LastError(), u"constructor refused");
}

TEST_F(RegistryTest, FirstOfTwoSameNamedClassesIsCreated) {
  TClassReg& first = Registry().AddClass(&MakePlain, u"First", u"TTwin");
  Registry().AddClass(&MakeFailing, u"Second", u"TTwin");
  TComponentHandle* handle = nullptr;

  ASSERT_EQ(GetClassObject(Name(u"TTwin"), &handle), 1);
  ASSERT_NE(handle, nullptr);
  // Compares addresses, because both classes carry the same name and only the entry itself tells
  // them apart. The reference from the first AddClass must therefore survive the second one.
  EXPECT_EQ(static_cast<THostUserObject*>(handle->Object[0])->ClassReg, &first);
  EXPECT_EQ(LastError(), u"");
  EXPECT_EQ(DestroyObject(&handle), 0);
}

TEST_F(RegistryTest, RegistrationStoresWhatItIsGiven) {
  TClassReg& reg = Registry().AddClass(&MakePlain, u"", u"");
  // A negative parameter count is kept as it is, neither refused nor clamped to 0, and a method
  // has a result unless told otherwise.
  TMethReg& bare = reg.AddMethod(u"", u"", nullptr, -3);
  EXPECT_EQ(bare.Defaults.Count(), 0);
  EXPECT_EQ(bare.ParamCount, -3);
  EXPECT_TRUE(bare.HasResult);

  TMethReg& with_defaults = reg.AddMethod(u"M", u"L", nullptr, 1);
  // Static storage matters here: the registered default keeps this pointer, so the text must
  // outlive its use.
  static const char16_t kEmpty[] = u"";
  static const char16_t kText[] = u"ab";
  // AddDefault numbers parameters from 1, while ParamIndex counts from 0: 1 is stored as 0, and
  // the 9 below as 8.
  with_defaults.Defaults.AddDefault(kEmpty, 1);
  with_defaults.Defaults.AddDefault(kText, 9);  // beyond the parameters: still stored
  ASSERT_EQ(with_defaults.Defaults.Count(), 2);

  const THostValue& empty = with_defaults.Defaults.Items[0].Value;
  EXPECT_EQ(with_defaults.Defaults.Items[0].ParamIndex, 0);
  EXPECT_EQ(empty.TypeWord, static_cast<uint32_t>(hvWideString));
  EXPECT_EQ(empty.Data.Pointer, kEmpty) << "the text is referred to, not copied";
  EXPECT_EQ(empty.Length, 0);

  const TDefParamValue& text = with_defaults.Defaults.Items[1];
  EXPECT_EQ(text.ParamIndex, 8);
  EXPECT_EQ(text.Value.Length, 2);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&text.Value);
  for (size_t i = 2 * sizeof(void*); i < 44; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;

  EXPECT_EQ(reg.MethCount(), 2);
  // With two methods the valid positions are 0 and 1; the first one past the end and a negative
  // one both give null.
  EXPECT_EQ(reg.MethAt(2), nullptr);
  EXPECT_EQ(reg.MethAt(-1), nullptr);
}

}  // namespace
}  // namespace dorvane
