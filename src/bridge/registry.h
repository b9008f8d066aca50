// The class registry: every component class the library offers, with its methods, parameter
// defaults and properties. Filled once while the library loads, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dorvane/hostapi.h"

namespace dorvane {

class THostUserObject;

/// Carries out one method: the object, the result value, the first of count parameter values.
using TMethodHandler = bool (*)(THostUserObject& object, THostValue* result, THostValue* params,
                                int32_t count);
/// Reads (get true) or writes (get false) one property through the value.
using TPropertyHandler = bool (*)(THostUserObject& object, THostValue* value, bool get);
/// Makes a new object of a component class; raises an error when it cannot.
using TCreator = std::unique_ptr<THostUserObject> (*)();

/// One default: a wide-string value that refers to the registering code's constant text.
struct TDefParamValue {
  int32_t ParamIndex = 0;
  THostValue Value{};
};

class TDefParamList {
 public:
  /// Adds the default of the parameter numbered from 1. The text is not copied.
  void AddDefault(const char16_t* text, int32_t param_number);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  std::vector<TDefParamValue> Items;
};

struct TMethReg {
  std::u16string Name;
  std::u16string LocalName;
  bool HasResult = true;
  int32_t ParamCount = 0;
  TDefParamList Defaults;
  TMethodHandler Handler = nullptr;
};

struct TPropReg {
  std::u16string Name;
  std::u16string LocalName;
  bool Readable = false;
  bool Writable = false;
  TPropertyHandler Handler = nullptr;
};

class TClassReg {
 public:
  TClassReg(TCreator creator, std::u16string extension_name, std::u16string class_name);
  /// Properties go first, then methods, each method with its defaults.
  ~TClassReg();

  TMethReg& AddMethod(std::u16string name, std::u16string local_name, TMethodHandler handler,
                      int32_t param_count);
  void AddProperty(std::u16string name, std::u16string local_name, bool readable, bool writable,
                   TPropertyHandler handler);

  int32_t PropCount() const { return static_cast<int32_t>(Props.size()); }
  int32_t MethCount() const { return static_cast<int32_t>(Meths.size()); }

  /// The property at index, or null outside the range.
  const TPropReg* PropAt(int32_t index) const;
  /// The method at index, or null outside the range.
  const TMethReg* MethAt(int32_t index) const;

  TCreator Creator;
  std::u16string ExtensionName;
  std::u16string ClassName;
  std::vector<std::unique_ptr<TPropReg>> Props;
  std::vector<std::unique_ptr<TMethReg>> Meths;
};

class TClassRegList {
 public:
  TClassReg& AddClass(TCreator creator, std::u16string extension_name, std::u16string class_name);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  /// The class names joined by "|", in registration order.
  const std::u16string& Names() const { return names_; }

  std::vector<std::unique_ptr<TClassReg>> Items;

 private:
  std::u16string names_;
};

/// The process-wide registry, made by InitRegistry at load and destroyed by FreeRegistry at
/// unload.
TClassRegList& Registry();
void InitRegistry();
void FreeRegistry();

}  // namespace dorvane
