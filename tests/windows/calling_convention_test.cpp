// The 32-bit calling conventions as the host relies on them: the exports are cdecl (the
// caller removes the arguments), the table operations stdcall (the operation removes its own).
// A mismatch need not crash a test, so each call here measures the stack pointer around it.
#include <gtest/gtest.h>

#include <cstdint>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

static_assert(sizeof(void*) == 4, "the conventions differ only on 32-bit Windows");

struct StackCall {
  const void* fn;
  uintptr_t first;
  uintptr_t second;
};

/// Makes the call with one or two arguments pushed right to left, as both conventions pass
/// them, and answers how many bytes of them are still on the stack when it returns: 0 when
/// the callee removed them, all of them when it left them to the caller. esi (the count) and
/// edi (the call) are kept by every callee; the stack pointer is put back afterwards.
int32_t BytesLeftAfterCall(const StackCall& call, int arguments) {
  int32_t left;
  if (arguments == 1) {
    asm volatile(
        "mov %%esp, %0\n\t"
        "push 4(%1)\n\t"
        "call *(%1)\n\t"
        "sub %%esp, %0\n\t"
        "add %0, %%esp\n\t"
        : "=&S"(left)
        : "D"(&call)
        : "eax", "ecx", "edx", "memory", "cc");
  } else {
    asm volatile(
        "mov %%esp, %0\n\t"
        "push 8(%1)\n\t"
        "push 4(%1)\n\t"
        "call *(%1)\n\t"
        "sub %%esp, %0\n\t"
        "add %0, %%esp\n\t"
        : "=&S"(left)
        : "D"(&call)
        : "eax", "ecx", "edx", "memory", "cc");
  }
  return left;
}

class CallingConventionTest : public LibraryTest {
 protected:
  const void* Entry(const void* table, int entry) {
    return reinterpret_cast<const void*>(static_cast<const DvTableEntry*>(table)[entry]);
  }
  uintptr_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
};

TEST_F(CallingConventionTest, ExportsLeaveTheirArgumentsToTheCaller) {
  TComponentHandle* no_handle = nullptr;
  const void* destroy = reinterpret_cast<const void*>(TheLibrary().destroy_object);
  EXPECT_EQ(BytesLeftAfterCall({destroy, Word(&no_handle), 0}, 1), 4);
}

TEST_F(CallingConventionTest, TableOperationsRemoveTheirOwn) {
  TComponentHandle* handle = component->Handle();
  const char16_t locale[] = u"ru";
  const StackCall report_number = {Entry(handle->LifecycleTable, DV_LIFECYCLE_REPORT_NUMBER),
                                   Word(component->LifecycleView()), 0};
  const StackCall count_parameters = {Entry(handle->ExtensionTable, DV_EXTENSION_COUNT_PARAMETERS),
                                      Word(component->ExtensionView()), 4};
  const StackCall apply_locale = {Entry(handle->LocaleTable, DV_LOCALE_APPLY_LOCALE),
                                  Word(component->LocaleView()), Word(locale)};
  EXPECT_EQ(BytesLeftAfterCall(report_number, 1), 0);
  EXPECT_EQ(BytesLeftAfterCall(count_parameters, 2), 0);
  EXPECT_EQ(BytesLeftAfterCall(apply_locale, 2), 0);
}

}  // namespace
}  // namespace dorvane::testing
