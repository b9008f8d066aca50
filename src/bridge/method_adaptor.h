// Methods and properties as typed C++ functions. A component writes a method as a plain
// function of the parameter types below, returning nothing, text, or text it may leave out,
// and binds it in a registration table with its names and registered defaults (which the
// host reads and fills in). One template turns the host's values into the parameter types (a
// parameter the host did not pass reads as empty), runs the function and stores its result
// through the host's memory manager, so the host's records stay inside the bridge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bridge/handler_params.h"
#include "bridge/host_user_object.h"
#include "bridge/host_value.h"
#include "bridge/registry.h"
#include "platform/error.h"
#include "platform/native_path.h"
#include "platform/unicode.h"

namespace dorvane {

// NativePath (platform/native_path.h) is a path as the file system takes it: every character
// on Windows, the exact form in the code page on POSIX (PathParam).

/// A path as 8-bit text of the code page, for work that still takes paths so: converted
/// exactly, or an error names the path and the code page (on every system).
struct AnsiPath {
  std::string bytes;
};

/// 8-bit text of a wide-string value, with nearest equivalents for characters the code page
/// lacks (for texts whose bytes are what counts, such as a key); any other value reads as
/// empty text.
struct AnsiText {
  std::string bytes;
};

/// As AnsiText, but an ANSI value's own bytes are taken too.
struct AnsiValueText {
  std::string bytes;
};

namespace method_adaptor {

template <class T>
struct ParamReader;

template <>
struct ParamReader<NativePath> {
  static NativePath Read(const THostValue* params, int32_t count, int32_t index) {
    return PathParam(params, count, index);
  }
};

template <>
struct ParamReader<AnsiPath> {
  static AnsiPath Read(const THostValue* params, int32_t count, int32_t index) {
    return {AnsiPathParam(params, count, index)};
  }
};

template <>
struct ParamReader<AnsiText> {
  static AnsiText Read(const THostValue* params, int32_t count, int32_t index) {
    return {TextParam(params, count, index)};
  }
};

template <>
struct ParamReader<AnsiValueText> {
  static AnsiValueText Read(const THostValue* params, int32_t count, int32_t index) {
    const THostValue* value = ParamAt(params, count, index);
    return {value != nullptr ? ValueAsAnsiString(*value) : std::string()};
  }
};

template <class Function>
struct Signature;

template <class Result, class... Params>
struct Signature<Result (*)(Params...)> {
  using ResultType = Result;
  using Arguments = std::tuple<std::decay_t<Params>...>;
  static constexpr int32_t kArity = sizeof...(Params);
};

/// The parameters converted in their order (a braced list is evaluated left to right).
template <class Arguments, size_t... Index>
Arguments ReadParams([[maybe_unused]] const THostValue* params, [[maybe_unused]] int32_t count,
                     std::index_sequence<Index...>) {
  return Arguments{ParamReader<std::tuple_element_t<Index, Arguments>>::Read(
      params, count, static_cast<int32_t>(Index))...};
}

}  // namespace method_adaptor

/// The handler of one method: kName is its English name, in ASCII (for the error when a
/// result is required and the host gave no place for it), kFunction the typed function.
/// A function returning void stores no result; std::u16string, a result that needs a value to
/// be stored in; std::optional<std::u16string>, a result when there is one (none leaves the
/// value alone, as does a host that gave no place for it).
template <const char16_t* kName, auto kFunction>
bool MethodAdaptor(THostUserObject& object, THostValue* result, THostValue* params, int32_t count) {
  using Signature = method_adaptor::Signature<decltype(kFunction)>;
  using Result = typename Signature::ResultType;
  if constexpr (std::is_same_v<Result, std::u16string>) {
    if (result == nullptr) throw Error("No value for the result of " + Utf8FromUtf16(kName));
  }
  auto arguments = method_adaptor::ReadParams<typename Signature::Arguments>(
      params, count, std::make_index_sequence<Signature::kArity>());
  if constexpr (std::is_void_v<Result>) {
    std::apply(kFunction, std::move(arguments));
  } else if constexpr (std::is_same_v<Result, std::u16string>) {
    SetResultText(object, *result, std::apply(kFunction, std::move(arguments)));
  } else {
    static_assert(std::is_same_v<Result, std::optional<std::u16string>>,
                  "a method returns nothing, text, or optional text");
    const std::optional<std::u16string> text = std::apply(kFunction, std::move(arguments));
    if (text && result != nullptr) SetResultText(object, *result, *text);
  }
  return true;
}

constexpr size_t kMaxMethodParams = 4;

/// One method of a class's registration table: its names, handler, parameter count and the
/// registered defaults of its first parameters (texts that live as long as the library).
struct MethodBinding {
  const char16_t* name = nullptr;
  const char16_t* local_name = nullptr;
  TMethodHandler handler = nullptr;
  int32_t param_count = 0;
  std::array<const char16_t*, kMaxMethodParams> defaults{};
};

/// The table entry of the function kFunction named kName, with defaults for its parameters
/// from the first on.
template <const char16_t* kName, auto kFunction, class... Defaults>
constexpr MethodBinding BindMethod(const char16_t* local_name, Defaults... defaults) {
  using Signature = method_adaptor::Signature<decltype(kFunction)>;
  static_assert(Signature::kArity <= static_cast<int32_t>(kMaxMethodParams));
  static_assert(sizeof...(Defaults) <= static_cast<size_t>(Signature::kArity));
  return {kName,
          local_name,
          &MethodAdaptor<kName, kFunction>,
          Signature::kArity,
          {static_cast<const char16_t*>(defaults)...}};
}

/// Adds the table's methods to the class, in the table's order.
template <size_t N>
void RegisterMethods(TClassReg& reg, const MethodBinding (&table)[N]) {
  for (const MethodBinding& method : table) {
    TMethReg& added =
        reg.AddMethod(method.name, method.local_name, method.handler, method.param_count);
    for (size_t i = 0; i < method.defaults.size() && method.defaults[i] != nullptr; ++i) {
      added.Defaults.AddDefault(method.defaults[i], static_cast<int32_t>(i + 1));
    }
  }
}

/// The handler of an integer property kept in a member of the component's class; kName names
/// it in the error for a host that gives no value.
template <const char16_t* kName, class Object, int32_t Object::*kMember>
bool IntegerPropertyAdaptor(THostUserObject& object, THostValue* value, bool get) {
  if (value == nullptr) throw Error("No value for " + Utf8FromUtf16(kName));
  auto& owner = dynamic_cast<Object&>(object);
  if (get) {
    owner.SetIntegerValue(*value, owner.*kMember);
  } else {
    owner.*kMember = ValueAsInteger(*value);
  }
  return true;
}

}  // namespace dorvane
