// The base class of every component object.
#pragma once

#include <cstdint>
#include <string>

#include "dorvane/hostapi.h"

namespace dorvane {

class TClassReg;

class THostUserObject {
 public:
  THostUserObject() = default;
  THostUserObject(const THostUserObject&) = delete;
  THostUserObject& operator=(const THostUserObject&) = delete;
  virtual ~THostUserObject() = default;

  virtual bool HostAttached() { return true; }
  virtual int32_t NumberForHost() { return 2000; }
  virtual void LocaleApplied() {}
  virtual void HostDetached() {}
  virtual bool MemoryManagerAssigned() { return true; }

  /// Frees what the value refers to and zeroes it.
  void ClearValue(THostValue& value);
  /// Stores the text as a wide string allocated through the host memory manager.
  bool SetWideStringValue(THostValue& value, std::u16string_view text);
  void SetIntegerValue(THostValue& value, int32_t number);

  const TClassReg* ClassReg = nullptr;
  void* MemoryManager = nullptr;
  void* Connection = nullptr;
  std::u16string Locale;
};

}  // namespace dorvane
