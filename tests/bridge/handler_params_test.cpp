// Handlers read their parameters by position but never past the count the host passed.
#include <gtest/gtest.h>

#include <memory>

#include "bridge/handler_params.h"

namespace dorvane {
namespace {

TEST(HandlerParamsTest, ReadsOnlyWhatTheHostPassed) {
  static const char16_t kText[] = u"abc";
  // Exactly one value on the heap, so a read past it is caught by the address sanitizer.
  auto params = std::make_unique<THostValue[]>(1);
  params[0].TypeWord = hvWideString;
  params[0].Data.Pointer = const_cast<char16_t*>(kText);
  params[0].Length = 3;

  EXPECT_EQ(TextParam(params.get(), 1, 0), "abc");
  EXPECT_EQ(TextParam(params.get(), 1, 1), "");
  EXPECT_EQ(TextParam(params.get(), 1, 2), "");
  EXPECT_EQ(TextParam(params.get(), 0, 0), "");
  EXPECT_EQ(TextParam(params.get(), -5, 0), "");
  EXPECT_EQ(TextParam(nullptr, 3, 0), "");
  EXPECT_EQ(ParamAt(params.get(), 1, -1), nullptr);
}

TEST(HandlerParamsTest, OnlyWideStringsCarryText) {
  static const char kAnsi[] = "abc";
  THostValue values[3]{};
  values[0].TypeWord = hvInt32;
  values[0].Data.Int32 = 42;
  values[1].TypeWord = hvAnsiString;
  values[1].Data.Pointer = const_cast<char*>(kAnsi);
  values[2].TypeWord = hvWideString;  // null pointer

  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(TextParam(values, 3, i), "") << i;
}

}  // namespace
}  // namespace dorvane
