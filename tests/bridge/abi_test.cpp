// The binary contract as a host meets it: the exports, the handle, the tables and their views,
// and the error text of the calling thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "library_fixture.h"

extern "C" {
size_t HostValueSizeInC(void);
size_t HostValueLengthOffsetInC(void);
size_t HostValueTypeWordOffsetInC(void);
size_t HandleSizeInC(void);
}

namespace dorvane::testing {
namespace {

const DvChar16* Name(const char16_t* text) {
  return reinterpret_cast<const DvChar16*>(text);
}

class AbiTest : public LibraryTest {
 protected:
  std::u16string LastError() { return TheLibrary().LastError(); }
};

TEST(HostApiHeaderTest, CAndCppAgreeOnTheLayout) {
  EXPECT_EQ(HostValueSizeInC(), 48u);
  // The length sits one pointer in, at 8 on a 64-bit build, while the type word stays at 44, the
  // last four bytes of the 48, whatever the pointer size.
  EXPECT_EQ(HostValueLengthOffsetInC(), sizeof(void*));
  EXPECT_EQ(HostValueTypeWordOffsetInC(), 44u);
  // Seven words: three table pointers, the reserved word and three object pointers.
  EXPECT_EQ(HandleSizeInC(), 7 * sizeof(void*));
}

TEST_F(AbiTest, ExportsExactlyTheFiveEntryPoints) {
#ifdef _WIN32
  GTEST_SKIP() << "nm reads ELF only; the DLL's export table is checked with objdump by the "
                  "test DllExportsExactlyTheFiveNames";
#endif
  const std::string listing = dir / "symbols.txt";
  // With -D and --defined-only, nm lists the dynamic symbols the library itself provides and
  // leaves out the ones it imports.
  RunTool("nm -D --defined-only '" DORVANE_LIBRARY_PATH "' > '" + listing + "'");
  std::set<std::string> names;
  std::istringstream lines(ReadFile(listing));
  for (std::string line; std::getline(lines, line);) {
    // The name is what follows the last space, as in "0000000000001139 T DestroyObject". In a line
    // without a space rfind gives npos, and npos + 1 is 0, which keeps the whole line.
    names.insert(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(names, (std::set<std::string>{"DestroyObject", "GetClassNames", "GetClassObject",
                                          "GetLastErrorText", "SetProgressCallback"}));
}

TEST_F(AbiTest, HandleLayout) {
  const TComponentHandle* handle = component->Handle();
  EXPECT_NE(handle->Object[0], nullptr);
  // Operations look four words past the view they are called with. The views are words 0, 1 and 2
  // of the handle, so they land on words 4, 5 and 6, which must all hold the same pointer.
  EXPECT_EQ(handle->Object[1], handle->Object[0]);
  EXPECT_EQ(handle->Object[2], handle->Object[0]);
  EXPECT_EQ(handle->Reserved, nullptr);

  const struct {
    const void* table;
    int entries;
  } tables[] = {{handle->LifecycleTable, DV_LIFECYCLE_ENTRIES},
                {handle->ExtensionTable, DV_EXTENSION_ENTRIES},
                {handle->LocaleTable, DV_LOCALE_ENTRIES}};
  for (const auto& table : tables) {
    const auto* entries = static_cast<const DvTableEntry*>(table.table);
    ASSERT_NE(entries, nullptr);
    // The first entry is null in each table, so usable operations are numbered from 1 and the loop
    // starts there.
    EXPECT_EQ(entries[0], nullptr);
    for (int i = 1; i < table.entries; ++i) EXPECT_NE(entries[i], nullptr) << "entry " << i;
  }
}

TEST_F(AbiTest, EachCreationMakesItsOwnObjectOverSharedTables) {
  host::Component second(TheLibrary(), memory);
  EXPECT_NE(second.Handle(), component->Handle());
  EXPECT_NE(second.Handle()->Object[0], component->Handle()->Object[0]);
  EXPECT_EQ(second.Handle()->ExtensionTable, component->Handle()->ExtensionTable);

  // Each object keeps its own property value.
  THostValue fifteen = host::IntValue(15);
  ASSERT_TRUE(second.WriteProperty(0, &fifteen));
  THostValue read{};
  // This object was not written to, so it still reads the -1 of a new one; a value shared between
  // objects would give 15.
  ASSERT_TRUE(component->ReadProperty(0, &read));
  EXPECT_EQ(read.Data.Int32, -1);
}

TEST_F(AbiTest, EveryViewReachesTheSameObject) {
  // 15 differs from the -1 of a new object, so a view that reached a different one would be
  // noticed.
  THostValue value = host::IntValue(15);
  ASSERT_TRUE(component->WriteProperty(0, &value));

  // An operation finds the object four words after the address it is called with, so the
  // extension operations work through the lifecycle and locale words as well.
  auto read = component->Extension<DvPropertyValueOp>(DV_EXTENSION_READ_PROPERTY_VALUE);
  for (void* view :
       {component->LifecycleView(), component->ExtensionView(), component->LocaleView()}) {
    THostValue out{};
    ASSERT_TRUE(read(view, 0, &out));
    EXPECT_EQ(out.Data.Int32, 15);
  }
  auto report = component->Lifecycle<DvReportNumberOp>(DV_LIFECYCLE_REPORT_NUMBER);
  EXPECT_EQ(report(component->LifecycleView()), 2000);
  EXPECT_EQ(report(component->ExtensionView()), 2000);
  EXPECT_EQ(report(component->LocaleView()), 2000);
}

TEST_F(AbiTest, LifecycleAndLocaleOperations) {
  int connection = 0;
  EXPECT_EQ(component->Lifecycle<DvAttachHostOp>(DV_LIFECYCLE_ATTACH_HOST)(
                component->LifecycleView(), &connection),
            1);
  EXPECT_EQ(component->Lifecycle<DvAssignMemoryManagerOp>(DV_LIFECYCLE_ASSIGN_MEMORY_MANAGER)(
                component->LifecycleView(), memory.Manager()),
            1);
  auto apply = component->LocaleOp<DvApplyLocaleOp>(DV_LOCALE_APPLY_LOCALE);
  // A null name is accepted as well; the error text is what shows whether the call was refused.
  apply(component->LocaleView(), nullptr);
  EXPECT_EQ(LastError(), u"");
  apply(component->LocaleView(), Name(u"ru-RU"));
  EXPECT_EQ(LastError(), u"");
  // The object still answers after its locale changed.
  EXPECT_EQ(component->ExtensionName(), u"Files");
}

TEST_F(AbiTest, GetClassObjectRefusals) {
  // An address that is only compared, never followed. It is not null, so a refusal that stored
  // null would be caught too.
  auto* const sentinel = reinterpret_cast<TComponentHandle*>(0x5a5a);
  // Near misses: the lookup is exact in case and in spaces, and the extension name Files is not a
  // class name.
  for (const char16_t* name : {u"tfilesclass", u"TFILESCLASS", u"TFilesClass ", u"", u"Files"}) {
    TComponentHandle* handle = sentinel;
    EXPECT_EQ(TheLibrary().get_class_object(Name(name), &handle), 0);
    EXPECT_EQ(handle, sentinel) << "the variable must stay untouched";
    EXPECT_NE(LastError(), u"");
  }
  TComponentHandle* handle = sentinel;
  EXPECT_EQ(TheLibrary().get_class_object(nullptr, &handle), 0);
  EXPECT_EQ(handle, sentinel);
  EXPECT_EQ(TheLibrary().get_class_object(Name(u"TFilesClass"), nullptr), 0);
}

TEST_F(AbiTest, DestroyObject) {
  TComponentHandle* none = nullptr;
  // The result is 0 with nothing to destroy, and 0 again for a real object below, so it does not
  // tell the two apart.
  EXPECT_EQ(TheLibrary().destroy_object(&none), 0);
  EXPECT_EQ(TheLibrary().destroy_object(nullptr), 0);

  TComponentHandle* handle = nullptr;
  ASSERT_EQ(TheLibrary().get_class_object(Name(u"TFilesClass"), &handle), 1);
  // Kept for the comparison alone: after the destroy call it must not be followed.
  TComponentHandle* const made = handle;
  EXPECT_EQ(TheLibrary().destroy_object(&handle), 0);
  EXPECT_EQ(handle, made) << "the variable is not cleared";
}

TEST_F(AbiTest, LastErrorTextFollowsTheLastCall) {
  THostValue result{};
  EXPECT_FALSE(component->InvokeAsFunction(99, &result, nullptr, 0));
  EXPECT_EQ(LastError(), u"Method index 99 is out of range");

  // Another thread has its own text.
  std::u16string other_thread;
  // Joined before the text is read, so there is no race on other_thread. The new thread has had no
  // failed call and must not see the text of this one.
  std::thread([&] { other_thread = LastError(); }).join();
  EXPECT_EQ(other_thread, u"");

  EXPECT_EQ(component->CountMethods(), 8);
  EXPECT_EQ(LastError(), u"") << "a call that succeeds empties the text";

  TComponentHandle* handle = nullptr;
  EXPECT_EQ(TheLibrary().get_class_object(Name(u"TNoSuchClass"), &handle), 0);
  EXPECT_EQ(LastError(), u"No class is registered under the name \"TNoSuchClass\"");
  EXPECT_EQ(TheLibrary().ClassNames(), u"TFilesClass");
  EXPECT_EQ(LastError(), u"");
}

}  // namespace
}  // namespace dorvane::testing
